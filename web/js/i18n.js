// The page's texts in the reader's language: one catalogue per language, chosen from the
// browser's preferred languages (Chinese for any zh, English otherwise). A new text is a
// key in each catalogue, read with t(key) or, in the markup, data-i18n="key".

const catalogues = {
  zh: {
    title: '托凡',
    connecting: '连接中…',
    open: '已连接',
    closed: '已断开，正在重连…',
    connectionLost: '连接已断开',
    joined: '已加入{address}',
    reconnected: '已重新连接',
    inputPlaceholder: '输入消息，Enter 发送，Shift+Enter 换行',
    inputLabel: '消息',
    send: '发送',
    download: '下载',
    cannotDownload: '无法下载',
    copy: '复制',
    copied: '已复制',
    copyFailed: '复制失败',
    roomAddress: '房间地址',
    receiving: ' · 接收中…',
    dirSummary: '{files} 个文件 · {size}{state}',
    historyTip: '以上是历史消息',
    uploadAttach: '发送文件',
    uploadDropHint: '松开即可发送',
    uploadCancel: '取消',
    uploadDismiss: '关闭',
    uploadWaiting: '等待中…',
    uploadSent: '已发送',
    uploadCancelled: '已取消',
    uploadFailed: '发送失败',
    uploadTooLarge: '文件太大：这个窗口最多接收 {limit}',
    uploadNoSpace: '主机的磁盘空间不足',
    uploadTooMany: '同时发送的文件太多，请稍后再试',
    uploadBadName: '这个文件名不能用',
    uploadStalled: '传输停滞，已中断',
    uploadClosed: '这个窗口不接收文件',
    uploadNetwork: '连接中断',
    uploadZip: '打包下载 (zip)',
  },
  en: {
    title: 'Tolvane',
    connecting: 'Connecting…',
    open: 'Connected',
    closed: 'Disconnected, reconnecting…',
    connectionLost: 'Connection lost',
    joined: 'Joined {address}',
    reconnected: 'Connected again',
    inputPlaceholder: 'Type a message',
    inputLabel: 'Message',
    send: 'Send',
    download: 'Download',
    cannotDownload: 'Cannot download',
    copy: 'Copy',
    copied: 'Copied',
    copyFailed: 'Copy failed',
    roomAddress: 'Room address',
    receiving: ' · receiving…',
    dirSummary: '{files} files · {size}{state}',
    historyTip: 'Earlier messages are above',
    uploadAttach: 'Send files',
    uploadDropHint: 'Drop to send',
    uploadCancel: 'Cancel',
    uploadDismiss: 'Close',
    uploadWaiting: 'Waiting…',
    uploadSent: 'Sent',
    uploadCancelled: 'Cancelled',
    uploadFailed: 'Sending failed',
    uploadTooLarge: 'File too large: this window takes at most {limit}',
    uploadNoSpace: 'Not enough free space on the host',
    uploadTooMany: 'Too many files at once; try again shortly',
    uploadBadName: 'This file name cannot be used',
    uploadStalled: 'The transfer stalled and was stopped',
    uploadClosed: 'This window does not take files',
    uploadNetwork: 'The connection broke',
    uploadZip: 'Download as zip',
  },
};

// Tips the relay sends in its own words, shown in the reader's language when they are
// exactly these; anything else a peer sends is shown as it came.
const knownTips = new Map([['以上是历史消息', 'historyTip']]);

// The first preferred language decides.
export function pickLanguage(languages) {
  const first = (languages ?? []).find((name) => name);
  return first && /^zh(?:[-_]|$)/i.test(first) ? 'zh' : 'en';
}

const browserLanguages = globalThis.navigator?.languages?.length
  ? globalThis.navigator.languages
  : [globalThis.navigator?.language];
export let language = pickLanguage(browserLanguages);

// For tests and the rare page that must speak another of the catalogues.
export function setLanguage(name) {
  language = catalogues[name] ? name : 'en';
}

// The text for `key`, with {name} replaced by params.name.
export function t(key, params = {}) {
  const text = catalogues[language][key] ?? catalogues.zh[key] ?? key;
  return text.replace(/\{(\w+)\}/g, (whole, name) => (name in params ? String(params[name]) : whole));
}

export function tipText(content) {
  const key = knownTips.get(content);
  return key ? t(key) : content;
}

// Puts the chosen language into the markup: <html lang>, the title, and every element
// marked with data-i18n (text), data-i18n-placeholder or data-i18n-label (aria-label).
export function translateDocument(doc) {
  doc.documentElement.lang = language === 'zh' ? 'zh-CN' : 'en';
  doc.title = t('title');
  for (const node of doc.querySelectorAll('[data-i18n]')) node.textContent = t(node.dataset.i18n);
  for (const node of doc.querySelectorAll('[data-i18n-placeholder]')) node.placeholder = t(node.dataset.i18nPlaceholder);
  for (const node of doc.querySelectorAll('[data-i18n-label]')) node.setAttribute('aria-label', t(node.dataset.i18nLabel));
}
