// The list of messages. Everything a peer wrote goes in through textContent or
// attribute values, never as HTML.

import { chooseBaseAddress, fileUrl } from './address.js';
import { copyText } from './clipboard.js';
import { t, tipText } from './i18n.js';
import { getFileSize } from './size.js';
import { uploadText } from './upload.js';

const imageExtensions = new Set(['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'svg', 'ico', 'avif']);

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = text;
  return node;
}

function extensionOf(name) {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

function sizeText(bytes) {
  return getFileSize(bytes) ?? `${bytes}Byte`;
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// The part of a path below the shared directory, as the desktop program saves it.
function relativePartPath(path, dirName) {
  if (!dirName) return path;
  const relative = path.replace(new RegExp(`.*?${escapeRegExp(dirName)}/`, 'g'), '/');
  return relative.replace(/^\/+/, '');
}

// The folder's own path, from its first part (a direct child of it): the sender serves
// the whole folder as one zip there, with a final "/".
export function folderPathOf(paths, dirName) {
  const first = (paths ?? []).find((p) => typeof p === 'string' && p);
  if (!first || !dirName) return null;
  const trimmed = first.replace(/\/+$/, '');
  const folder = trimmed.slice(0, trimmed.lastIndexOf('/'));
  return folder.endsWith(`/${dirName}`) ? folder : null;
}

function downloadLink(href, fileName, label = t('download')) {
  if (!href) return el('span', 'download unavailable', t('cannotDownload'));
  const link = el('a', 'download', label);
  link.href = href;
  link.download = fileName ?? '';
  link.rel = 'noopener';
  return link;
}

export class MessageList {
  #root;
  #host;
  // Directory name -> { record, node }: where later parts of that directory go.
  #dirs = new Map();

  constructor(root, pageHost) {
    this.#root = root;
    this.#host = pageHost;
  }

  addTip(content) {
    const row = el('div', 'row tip');
    row.append(el('span', 'tip-text', content));
    this.#append(row);
  }

  // Adds an entry for a record; returns its row, or null for what is not shown.
  add(record, { own = false } = {}) {
    switch (record.msgType) {
      case 'text':
        return this.#appendBubble(this.#textBubble(record.content ?? ''), own);
      case 'tip':
        this.addTip(tipText(record.content ?? ''));
        return null;
      case 'qr':
        return this.#appendBubble(this.#qrBubble(record), own);
      case 'file':
        return this.#appendBubble(this.#fileBubble(record), own);
      case 'dir':
        return this.#addDir(record, own);
      case 'dirPart':
        this.#addDirPart(record);
        return null;
      default:
        return null;
    }
  }

  #appendBubble(bubble, own) {
    const row = el('div', `row ${own ? 'own' : 'peer'}`);
    row.append(bubble);
    this.#append(row, own);
    return row;
  }

  #append(row, force = false) {
    const root = this.#root;
    const nearBottom = root.scrollHeight - root.scrollTop - root.clientHeight < 80;
    root.append(row);
    if (force || nearBottom) root.scrollTop = root.scrollHeight;
  }

  #textBubble(content) {
    const bubble = el('div', 'bubble text');
    bubble.append(el('div', 'content', content));
    const copy = el('button', 'copy', t('copy'));
    copy.type = 'button';
    copy.addEventListener('click', async () => {
      const ok = await copyText(content);
      copy.textContent = ok ? t('copied') : t('copyFailed');
      setTimeout(() => (copy.textContent = t('copy')), 1500);
    });
    bubble.append(copy);
    return bubble;
  }

  #qrBubble(record) {
    const bubble = el('div', 'bubble qr');
    bubble.append(el('div', 'label', t('roomAddress')));
    const content = record.content ?? '';
    if (/^https?:\/\//i.test(content)) {
      const link = el('a', 'content', content);
      link.href = content;
      link.rel = 'noopener';
      bubble.append(link);
    } else {
      bubble.append(el('div', 'content', content));
    }
    return bubble;
  }

  #fileBubble(record) {
    const base = chooseBaseAddress(record.url, this.#host, { twoPartPass: true });
    const name = record.fileName ?? '';
    const bubble = el('div', 'bubble file');
    const head = el('div', 'file-head');
    head.append(el('span', 'icon file-icon'));
    const meta = el('div', 'meta');
    meta.append(el('div', 'name', name), el('div', 'size', record.fileSize ?? ''));
    head.append(meta);
    bubble.append(head);
    if (imageExtensions.has(extensionOf(name))) {
      const src = fileUrl(base, record.filePath, { download: false });
      if (src) {
        const preview = el('img', 'preview');
        preview.alt = name;
        preview.loading = 'lazy';
        preview.src = src;
        preview.addEventListener('error', () => preview.remove());
        preview.addEventListener('click', () => window.open(src, '_blank', 'noopener'));
        bubble.append(preview);
      }
    }
    bubble.append(downloadLink(fileUrl(base, record.filePath, { download: true }), name));
    return bubble;
  }

  #addDir(record, own) {
    const base = chooseBaseAddress(record.urlPrifix, this.#host, { twoPartPass: false });
    const bubble = el('div', 'bubble dir');
    const head = el('div', 'file-head');
    head.append(el('span', 'icon dir-icon'));
    const meta = el('div', 'meta');
    const summary = el('div', 'size');
    meta.append(el('div', 'name', record.dirName ?? ''), summary);
    head.append(meta);
    const parts = el('ul', 'parts');
    bubble.append(head, parts);
    const row = this.#appendBubble(bubble, own);
    // A later directory of the same name takes the name over.
    const entry = { record, base, bubble, summary, parts, files: 0 };
    this.#dirs.set(record.dirName, entry);
    this.#renderDirSummary(entry);
    return row;
  }

  #addDirPart(part) {
    const entry = this.#dirs.get(part.partOf);
    if (!entry) return;
    const { record } = entry;
    if (part.stat === 'complete') {
      record.canDownload = true;
      this.#addZipLink(entry);
    } else {
      record.fullSize = (record.fullSize ?? 0) + (part.size ?? 0);
      record.paths.push(part.path);
      if (part.path && !part.path.endsWith('/')) this.#addDirFile(entry, part);
    }
    this.#renderDirSummary(entry);
  }

  #addDirFile(entry, part) {
    const relative = relativePartPath(part.path, entry.record.dirName);
    const item = el('li', 'part');
    item.append(
      el('span', 'part-path', relative),
      el('span', 'part-size', sizeText(part.size ?? 0)),
      downloadLink(fileUrl(entry.base, part.path, { download: true }), relative.split('/').pop()),
    );
    const root = this.#root;
    const nearBottom = root.scrollHeight - root.scrollTop - root.clientHeight < 80;
    entry.parts.append(item);
    entry.files += 1;
    if (nearBottom) root.scrollTop = root.scrollHeight;
  }

  #addZipLink(entry) {
    const folder = folderPathOf(entry.record.paths, entry.record.dirName);
    const href = folder === null ? null : fileUrl(entry.base, `${folder}/`, { download: false });
    if (!href || entry.zip) return;
    entry.zip = downloadLink(href, `${entry.record.dirName}.zip`, uploadText('zip'));
    entry.zip.classList.add('dir-zip');
    entry.bubble.insertBefore(entry.zip, entry.parts);
  }

  #renderDirSummary(entry) {
    const { record } = entry;
    const state = record.canDownload ? '' : t('receiving');
    entry.summary.textContent = t('dirSummary', { files: entry.files, size: sizeText(record.fullSize ?? 0), state });
    entry.bubble.dataset.complete = String(record.canDownload);
  }
}
