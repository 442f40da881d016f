// The browser client's pure modules, run directly in Node.js.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { chooseBaseAddress, fileUrl } from '../../web/js/address.js';
import { decodeMessage, encodeText } from '../../web/js/records.js';
import { getFileSize } from '../../web/js/size.js';

test('the base address on the page host network wins', () => {
  const both = 'http://10.8.0.3:8001 http://192.168.1.20:8001';
  const cases = [
    [both, '192.168.1.7', true, 'http://192.168.1.20:8001'],
    [both, '192.168.5.7', true, 'http://192.168.1.20:8001'], // first two parts
    [both, '192.168.5.7', false, 'http://10.8.0.3:8001'], // directories: three parts only
    [both, '172.16.0.2', true, 'http://10.8.0.3:8001'], // no match: the first
    [both, 'localhost', true, 'http://10.8.0.3:8001'],
    ['http://192.168.1.2:8001 http://192.168.1.3:8001', '192.168.1.9', true, 'http://192.168.1.3:8001'], // last match
    ['http://10.0.0.1:8001', '192.168.1.9', true, 'http://10.0.0.1:8001'],
    ['', '192.168.1.9', true, ''],
    [null, '192.168.1.9', true, ''],
  ];
  for (const [field, host, twoPartPass, expected] of cases)
    assert.equal(chooseBaseAddress(field, host, { twoPartPass }), expected, `${field} on ${host}`);
});

test('file links encode each path segment and accept only http(s) bases', () => {
  assert.equal(
    fileUrl('http://127.0.0.1:8001', '/home/me/a b#1?.png', { download: true }),
    'http://127.0.0.1:8001/home/me/a%20b%231%3F.png?download=true',
  );
  assert.equal(fileUrl('http://h:8001', 'C:\\Users\\me\\文件.txt', { download: false }), 'http://h:8001/Users/me/%E6%96%87%E4%BB%B6.txt');
  assert.equal(fileUrl('javascript:alert(1)//', '/a', { download: true }), null);
  assert.equal(fileUrl('data:text/html,x', '/a', { download: true }), null);
  assert.equal(fileUrl('not a url', '/a', { download: true }), null);
});

test('sizes read as on the desktop program', () => {
  const cases = [
    [0, '0Byte'], [1023, '1023Byte'], [1024, '1.0K'], [1100, '1.07K'], [1152, '1.13K'], [1536, '1.5K'],
    [1048575, '1024.0K'], [1048576, '1.0MB'], [5000000, '4.77MB'], [1073741824, '1.0GB'],
    [1099511627775, '1024.0GB'], [1099511627776, null],
  ];
  for (const [n, text] of cases) assert.equal(getFileSize(n), text, String(n));
});

test('only messages of a known kind with well-typed fields are decoded', () => {
  assert.deepEqual(decodeMessage('{"msgType":"text","content":"hi"}'), { msgType: 'text', content: 'hi' });
  const dir = decodeMessage('{"msgType":"dir","dirName":"d","fullSize":0,"urlPrifix":""}');
  assert.equal(dir.canDownload, false);
  assert.deepEqual(dir.paths, []);
  for (const text of [
    '', 'hello', '[1,2]', 'null', '{"msgType":"Text","content":"x"}', '{"content":"x"}',
    '{"msgType":"dirPart","size":"12"}', '{"msgType":"dirPart","size":12.5}', '{"msgType":"text","content":5}',
    '{"msgType":"toString"}', 'socket: 3 join to room',
  ])
    assert.equal(decodeMessage(text), null, text);
  assert.equal(encodeText('你好'), '{"type":null,"data":null,"msgType":"text","content":"你好"}');
});
