// Choosing among the base addresses that a sender lists ("http://a:8001 http://b:8001"):
// keep the one on the same network as the page's host.

function hostOf(base) {
  try {
    return new URL(base).hostname;
  } catch {
    return '';
  }
}

function firstPartsEqual(a, b, count) {
  const left = a.split('.');
  const right = b.split('.');
  if (left.length < count || right.length < count) return false;
  for (let i = 0; i < count; ++i) {
    if (left[i] !== right[i]) return false;
  }
  return true;
}

export const isSameSegment = (a, b) => firstPartsEqual(a, b, 3);
export const hasTwoPartEqual = (a, b) => firstPartsEqual(a, b, 2);

function pickMatching(field, localHost, test) {
  let result = field;
  for (const piece of field.split(' ')) {
    // The last matching piece wins, as on the desktop program.
    if (test(hostOf(piece), localHost)) result = piece;
  }
  return result;
}

// Files try the first three address parts, then the first two; directories only the
// first three. Whatever still lists several addresses keeps the first one.
export function chooseBaseAddress(field, localHost, { twoPartPass }) {
  if (typeof field !== 'string' || !field.includes(' ')) return field ?? '';
  let result = pickMatching(field, localHost, isSameSegment);
  if (twoPartPass && result.includes(' ')) result = pickMatching(result, localHost, hasTwoPartEqual);
  if (result.includes(' ')) result = result.split(' ')[0];
  return result;
}

// A sender's path in URL form: forward slashes, no drive letter, each segment
// percent-encoded. Returns null for a base that is not plain http(s), so that a peer
// cannot smuggle a javascript: or data: address into a link.
export function fileUrl(base, path, { download }) {
  let url;
  try {
    url = new URL(base);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  let slashPath = String(path ?? '').replace(/\\/g, '/').replace(/^[A-Za-z]:/, '');
  if (!slashPath.startsWith('/')) slashPath = `/${slashPath}`;
  const encoded = slashPath.split('/').map(encodeURIComponent).join('/');
  return `${url.origin}${encoded}${download ? '?download=true' : ''}`;
}
