// Decoding the chat's JSON texts into message records, with the same strictness as
// the desktop program: an unknown kind or a field of the wrong type drops the text.

const fieldTypes = {
  text: { content: 'text' },
  tip: { content: 'text' },
  qr: { content: 'text' },
  file: { fileName: 'text', filePath: 'text', fileSize: 'text', url: 'text' },
  dir: { dirName: 'text', fullSize: 'int', canDownload: 'bool', urlPrifix: 'text' },
  dirPart: { path: 'text', stat: 'text', partOf: 'text', size: 'int' },
};

function fits(value, type) {
  if (value === undefined || value === null) return true;
  if (type === 'text') return typeof value === 'string';
  if (type === 'int') return Number.isInteger(value);
  return typeof value === 'boolean';
}

// Returns { msgType, ...fields } with absent fields as null, or null for a text that
// is not a message of a known kind.
export function decodeMessage(text) {
  if (!text) return null;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const fields = Object.hasOwn(fieldTypes, value.msgType) ? fieldTypes[value.msgType] : null;
  if (!fields) return null;
  const record = { msgType: value.msgType };
  for (const [key, type] of Object.entries(fields)) {
    if (!fits(value[key], type)) return null;
    record[key] = value[key] ?? null;
  }
  if (record.msgType === 'dir') {
    record.canDownload = record.canDownload ?? false;
    record.paths = [];
  }
  return record;
}

// The text form of a typed message, key for key as the desktop program sends it.
export function encodeText(content) {
  return JSON.stringify({ type: null, data: null, msgType: 'text', content });
}
