import { ChatConnection, chatSocketUrl } from './connection.js';
import { MessageList } from './message_list.js';
import { decodeMessage, encodeText } from './records.js';
import { t, translateDocument } from './i18n.js';
import { setUpUploads } from './upload.js';

translateDocument(document);

const list = new MessageList(document.getElementById('messages'), location.hostname);
const connection = new ChatConnection(chatSocketUrl(location));
const status = document.getElementById('status');
const statusText = document.getElementById('status-text');
const form = document.getElementById('composer');
const input = document.getElementById('input');

let wasOpen = false;
connection.addEventListener('state', ({ detail: state }) => {
  status.dataset.state = state;
  statusText.textContent = t(state);
  if (state === 'closed' && wasOpen) list.addTip(t('connectionLost'));
  wasOpen = state === 'open';
});

connection.addEventListener('open', ({ detail: { first } }) => {
  if (first) {
    list.addTip(t('joined', { address: location.origin }));
    // History once: after a reconnection it would repeat what is already shown.
    connection.send('{"type":"getHistory"}');
  } else {
    list.addTip(t('reconnected'));
  }
});

let unread = 0;
const baseTitle = document.title;
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'visible') {
    unread = 0;
    document.title = baseTitle;
  }
});

connection.addEventListener('text', ({ detail: text }) => {
  const record = decodeMessage(text);
  if (!record) return;
  list.add(record);
  if (document.visibilityState === 'hidden' && record.msgType !== 'dirPart') {
    unread += 1;
    document.title = `(${unread}) ${baseTitle}`;
  }
});

function sendInput() {
  const content = input.value;
  if (!content.trim()) return;
  const row = list.add({ msgType: 'text', content }, { own: true });
  row.classList.add('pending');
  connection.send(encodeText(content), () => row.classList.remove('pending'));
  input.value = '';
  fitInput();
  input.focus();
}

function fitInput() {
  input.style.height = 'auto';
  input.style.height = `${Math.min(input.scrollHeight, 160)}px`;
}

form.addEventListener('submit', (event) => {
  event.preventDefault();
  sendInput();
});

input.addEventListener('keydown', (event) => {
  // Enter while an input method is composing (Chinese, Japanese) confirms the
  // composition; it must not send.
  if (event.key === 'Enter' && !event.shiftKey && !event.isComposing && event.keyCode !== 229) {
    event.preventDefault();
    sendInput();
  }
});
input.addEventListener('input', fitInput);

setUpUploads({
  button: document.getElementById('attach'),
  picker: document.getElementById('picker'),
  panel: document.getElementById('uploads'),
  overlay: document.getElementById('drop-overlay'),
});

connection.start();
