// The page's WebSocket to the "/chat" route of the server it was loaded from. It
// reconnects by itself and keeps texts typed while offline until the socket is back.

const retryDelaysMs = [500, 1000, 2000, 4000, 5000];

export function chatSocketUrl(location) {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  return `${scheme}//${location.host}/chat`;
}

// Events: "state" (detail: "connecting" | "open" | "closed"), "open" (detail:
// { first }), "text" (detail: the received text).
export class ChatConnection extends EventTarget {
  #url;
  #socket = null;
  #state = 'closed';
  #attempt = 0;
  #everOpened = false;
  #retryTimer = null;
  #outbox = [];

  constructor(url) {
    super();
    this.#url = url;
    // A phone that wakes up or gets its network back should not wait for the timer.
    const retryNow = () => {
      if (this.#state === 'closed') this.#connectNow();
    };
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible') retryNow();
    });
    window.addEventListener('online', retryNow);
  }

  get state() {
    return this.#state;
  }

  start() {
    this.#connect();
  }

  // Sends at once when open; otherwise keeps the text and calls onSent once it has
  // gone out after the next connection.
  send(text, onSent) {
    if (this.#socket && this.#socket.readyState === WebSocket.OPEN) {
      this.#socket.send(text);
      onSent?.();
      return;
    }
    this.#outbox.push({ text, onSent });
    if (this.#state === 'closed') this.#connectNow();
  }

  #connectNow() {
    clearTimeout(this.#retryTimer);
    this.#retryTimer = null;
    this.#connect();
  }

  #setState(state) {
    if (this.#state === state) return;
    this.#state = state;
    this.dispatchEvent(new CustomEvent('state', { detail: state }));
  }

  #connect() {
    if (this.#socket) return;
    this.#setState('connecting');
    let socket;
    try {
      socket = new WebSocket(this.#url);
    } catch {
      this.#scheduleRetry();
      return;
    }
    this.#socket = socket;
    socket.addEventListener('open', () => {
      this.#attempt = 0;
      const first = !this.#everOpened;
      this.#everOpened = true;
      this.#setState('open');
      this.dispatchEvent(new CustomEvent('open', { detail: { first } }));
      this.#flush();
    });
    socket.addEventListener('message', (event) => {
      // The server only sends text frames; anything else is not a message.
      if (typeof event.data === 'string') this.dispatchEvent(new CustomEvent('text', { detail: event.data }));
    });
    socket.addEventListener('close', () => {
      if (this.#socket !== socket) return;
      this.#socket = null;
      this.#scheduleRetry();
    });
  }

  #flush() {
    while (this.#outbox.length && this.#socket?.readyState === WebSocket.OPEN) {
      const { text, onSent } = this.#outbox.shift();
      this.#socket.send(text);
      onSent?.();
    }
  }

  #scheduleRetry() {
    this.#setState('closed');
    const delay = retryDelaysMs[Math.min(this.#attempt, retryDelaysMs.length - 1)];
    this.#attempt += 1;
    clearTimeout(this.#retryTimer);
    this.#retryTimer = setTimeout(() => {
      this.#retryTimer = null;
      this.#connect();
    }, delay);
  }
}
