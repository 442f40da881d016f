// Sending files from the browser: each file goes as the body of PUT /upload/NAME to the
// server the page came from, which shares it in the window as the host's own file.

import { t } from './i18n.js';

// The texts of this part of the page are in the catalogues (i18n.js), under upload*.
// The error codes of the server's answers that have a text of their own.
const serverErrors = new Set(['tooLarge', 'noSpace', 'tooMany', 'badName', 'stalled', 'closed']);

export function uploadText(key, values = {}) {
  return t(`upload${key[0].toUpperCase()}${key.slice(1)}`, values);
}

import { getFileSize } from './size.js';

const concurrent = 2; // the server takes up to 4 at once from one address
const speedWindowMs = 1000;

const sizeText = (bytes) => getFileSize(bytes) ?? `${bytes}Byte`;

// A name the server takes: no separators, no control characters, not hidden.
export function uploadName(name) {
  let cleaned = String(name ?? '')
    .replace(/[\u0000-\u001f\u007f-\u009f/\\]/g, '_')
    .replace(/^\.+/, (dots) => '_'.repeat(dots.length));
  if (!cleaned.trim()) cleaned = 'file';
  return cleaned;
}

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// One file on its way: its row in the panel, its request, its speed.
class Upload {
  constructor(file, panel, onDone) {
    this.file = file;
    this.onDone = onDone;
    this.samples = [];
    this.row = el('li', 'upload');
    this.row.dataset.state = 'waiting';
    this.row.dataset.name = file.name;
    const head = el('div', 'upload-head');
    head.append(el('span', 'upload-name', file.name), el('span', 'upload-size', sizeText(file.size)));
    this.bar = el('progress', 'upload-bar');
    this.bar.max = 1;
    this.bar.value = 0;
    this.status = el('span', 'upload-status', uploadText('waiting'));
    this.button = el('button', 'upload-cancel', uploadText('cancel'));
    this.button.type = 'button';
    this.button.addEventListener('click', () => (this.settled ? this.row.remove() : this.cancel()));
    const foot = el('div', 'upload-foot');
    foot.append(this.status, this.button);
    this.row.append(head, this.bar, foot);
    panel.append(this.row);
  }

  start() {
    if (this.settled) return;
    const xhr = new XMLHttpRequest();
    this.xhr = xhr;
    this.row.dataset.state = 'sending';
    xhr.open('PUT', `/upload/${encodeURIComponent(uploadName(this.file.name))}`);
    xhr.upload.addEventListener('progress', (event) => this.progress(event.loaded));
    xhr.addEventListener('load', () => {
      if (xhr.status === 201) this.finish('sent', uploadText('sent'));
      else this.finish('failed', this.reason(xhr));
    });
    xhr.addEventListener('error', () => this.finish('failed', uploadText('network')));
    xhr.addEventListener('abort', () => this.finish('cancelled', uploadText('cancelled')));
    xhr.send(this.file);
  }

  progress(loaded) {
    const now = performance.now();
    this.samples.push({ now, loaded });
    while (this.samples.length > 2 && now - this.samples[0].now > speedWindowMs) this.samples.shift();
    const first = this.samples[0];
    const seconds = (now - first.now) / 1000;
    const speed = seconds > 0 ? (loaded - first.loaded) / seconds : 0;
    this.bar.value = this.file.size ? loaded / this.file.size : 1;
    this.status.textContent = `${sizeText(loaded)} / ${sizeText(this.file.size)} · ${sizeText(Math.round(speed))}/s`;
  }

  reason(xhr) {
    let code = '';
    try {
      code = JSON.parse(xhr.responseText).error ?? '';
    } catch {
      // Not our server's answer: fall back on the status.
    }
    if (xhr.status === 404) code = 'closed';
    return serverErrors.has(code) ? uploadText(code, { limit: '' }) : `${uploadText('failed')} (${xhr.status})`;
  }

  cancel() {
    if (this.xhr) this.xhr.abort();
    else this.finish('cancelled', uploadText('cancelled'));
  }

  // Refused before a byte went (the page knows the window's limit).
  refuse(message) {
    this.finish('failed', message);
  }

  finish(state, message) {
    if (this.settled) return;
    this.settled = true;
    this.row.dataset.state = state;
    this.status.textContent = message;
    if (state === 'sent') this.bar.value = 1;
    this.button.textContent = uploadText('dismiss');
    // Sent files show up in the list as the window's file message; their row can go.
    if (state === 'sent') setTimeout(() => this.row.remove(), 3000);
    this.onDone();
  }
}

export class Uploader {
  #panel;
  #queue = [];
  #running = 0;

  constructor(panel) {
    this.#panel = panel;
  }

  // Sends the files two at a time; those beyond the window's limit or the host's free
  // space are refused here, before a byte goes.
  async send(files) {
    const uploads = [...files].map((file) => new Upload(file, this.#panel, () => this.#next(true)));
    if (!uploads.length) return;
    let limits = null;
    try {
      const answer = await fetch('/upload/', { cache: 'no-store' });
      if (answer.status === 404) {
        for (const upload of uploads) upload.refuse(uploadText('closed'));
        return;
      }
      if (answer.ok) limits = await answer.json();
    } catch {
      // The server will say it again, per file.
    }
    for (const upload of uploads) {
      if (limits && upload.file.size > limits.maxBytes) {
        upload.refuse(uploadText('tooLarge', { limit: sizeText(limits.maxBytes) }));
      } else if (limits && upload.file.size > limits.roomBytes) {
        upload.refuse(uploadText('noSpace'));
      } else {
        this.#queue.push(upload);
      }
    }
    this.#next(false);
  }

  #next(oneEnded) {
    if (oneEnded) this.#running = Math.max(0, this.#running - 1);
    while (this.#running < concurrent && this.#queue.length) {
      const upload = this.#queue.shift();
      if (upload.settled) continue;
      this.#running += 1;
      upload.start();
    }
  }
}

// The button, the picker and dropping files anywhere on the page.
export function setUpUploads({ button, picker, panel, overlay }) {
  const uploader = new Uploader(panel);
  button.textContent = uploadText('attach');
  button.title = uploadText('attach');
  overlay.textContent = uploadText('dropHint');
  button.addEventListener('click', () => picker.click());
  picker.addEventListener('change', () => {
    uploader.send(picker.files);
    picker.value = '';
  });
  let depth = 0;
  const carriesFiles = (event) => [...(event.dataTransfer?.types ?? [])].includes('Files');
  document.addEventListener('dragenter', (event) => {
    if (!carriesFiles(event)) return;
    depth += 1;
    overlay.hidden = false;
  });
  document.addEventListener('dragleave', () => {
    depth = Math.max(0, depth - 1);
    if (!depth) overlay.hidden = true;
  });
  document.addEventListener('dragover', (event) => {
    if (carriesFiles(event)) event.preventDefault();
  });
  document.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    depth = 0;
    overlay.hidden = true;
    uploader.send(event.dataTransfer.files);
  });
  return uploader;
}
