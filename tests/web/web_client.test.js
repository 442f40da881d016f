// The browser client, loaded from a running `tolvane relay` into Debian's Chromium,
// talking with a second page and with a plain WebSocket client of the test.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdtemp, readFile, rm, writeFile, mkdir } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { freePort, launchBrowser, openSocket, startProgram, stopProgram } from './support.js';

const text = (content) => JSON.stringify({ type: null, data: null, msgType: 'text', content });
const waitMs = 10000;

// A 2x2 PNG, so that the preview has something real to decode.
const png = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==',
  'base64',
);

describe('browser client', () => {
  let chatPort;
  let relay;
  let browser;
  let tmp;
  let peer; // the test's own WebSocket client
  let pageA;
  let pageB;

  const chatUrl = () => `ws://127.0.0.1:${chatPort}/chat`;
  const pageUrl = () => `http://127.0.0.1:${chatPort}/`;

  async function openPage() {
    const page = await browser.context.newPage();
    await page.goto(pageUrl());
    await page.locator('#status[data-state="open"]').waitFor({ timeout: waitMs });
    return page;
  }

  const bubble = (page, side, kind, hasText) =>
    page.locator(`.row.${side} .bubble.${kind}`).filter(hasText === undefined ? {} : { hasText }).first();

  before(async () => {
    tmp = await mkdtemp(path.join(os.tmpdir(), 'tolvane-web-test-'));
    chatPort = await freePort();
    relay = await startProgram(['relay', '--chat-port', String(chatPort)], chatPort);
    browser = await launchBrowser();
    peer = await openSocket(chatUrl());
  });

  after(async () => {
    peer?.close();
    await browser?.close();
    await stopProgram(relay?.child);
    await rm(tmp, { recursive: true, force: true });
  });

  test('pages receive history, then exchange texts with each other and with a peer', async () => {
    peer.send(text('said before anyone joined'));
    pageA = await openPage();
    await bubble(pageA, 'peer', 'text', 'said before anyone joined').waitFor({ timeout: waitMs });
    await pageA.locator('.row.tip', { hasText: '以上是历史消息' }).waitFor({ timeout: waitMs });
    pageB = await openPage();

    await pageA.locator('#input').fill('hello from A');
    await pageA.locator('#input').press('Enter');
    await bubble(pageA, 'own', 'text', 'hello from A').waitFor({ timeout: waitMs });
    await bubble(pageB, 'peer', 'text', 'hello from A').waitFor({ timeout: waitMs });
    assert.equal(await peer.waitFor((t) => t.includes('hello from A')), text('hello from A'));
    assert.equal(await pageA.locator('#input').inputValue(), '');

    // Shift+Enter breaks the line, Enter sends both lines as one text.
    await pageB.locator('#input').pressSequentially('line one');
    await pageB.locator('#input').press('Shift+Enter');
    await pageB.locator('#input').pressSequentially('line two');
    await pageB.locator('#input').press('Enter');
    assert.equal(await peer.waitFor((t) => t.includes('line two')), text('line one\nline two'));
    const shown = await bubble(pageA, 'peer', 'text', 'line two').locator('.content').textContent();
    assert.equal(shown, 'line one\nline two');

    peer.send(text('从外面来的消息'));
    await bubble(pageA, 'peer', 'text', '从外面来的消息').waitFor({ timeout: waitMs });
    await bubble(pageB, 'peer', 'text', '从外面来的消息').waitFor({ timeout: waitMs });
    // Nothing a page sends comes back to it as someone else's message.
    assert.equal(await pageA.locator('.row.peer .bubble.text', { hasText: 'hello from A' }).count(), 0);
  });

  test('markup from a peer is shown as text, never run', async () => {
    const markup = '<img src=x onerror="window.__pwned=1"><b>bold</b><script>window.__pwned=2</script>';
    peer.send(text(markup));
    const content = bubble(pageA, 'peer', 'text', 'bold').locator('.content');
    await content.waitFor({ timeout: waitMs });
    assert.equal(await content.textContent(), markup);
    assert.equal(await content.locator('img, b, script').count(), 0);
    assert.equal(await pageA.evaluate(() => window.__pwned), undefined);
  });

  test('file and directory messages link to files served by tolvane serve --share', async (t) => {
    const shared = path.join(tmp, 'shared');
    const photos = path.join(shared, 'Photos (2021)');
    await mkdir(path.join(photos, 'sub dir'), { recursive: true });
    const bigFile = path.join(shared, 'data 1.bin');
    const picture = path.join(shared, 'pic.png');
    const partA = path.join(photos, 'a.txt');
    const partB = path.join(photos, 'sub dir', 'b #1.bin');
    await writeFile(bigFile, randomBytes(300 * 1024));
    await writeFile(picture, png);
    await writeFile(partA, 'part a');
    await writeFile(partB, randomBytes(4096));

    const sharePort = await freePort();
    const fsPort = await freePort();
    let serve;
    try {
      serve = await startProgram(
        ['serve', shared, '--fs-port', String(fsPort), '--share-port', String(sharePort), '--share', bigFile, picture, partA, partB],
        sharePort,
      );
    } catch (error) {
      if (/not available/.test(error.output ?? '')) {
        t.skip('this build has no `tolvane serve --share` yet');
        return;
      }
      throw error;
    }
    t.after(() => stopProgram(serve.child));

    // Two base addresses: the page keeps the one on its host's network.
    const url = `http://10.255.255.1:8001 http://127.0.0.1:${sharePort}`;
    const fileMessage = (p, size) =>
      JSON.stringify({ type: null, data: null, msgType: 'file', fileName: path.basename(p), filePath: p, fileSize: size, url });
    peer.send(fileMessage(bigFile, '300.0K'));
    peer.send(fileMessage(picture, '95Byte'));

    const fileBubble = bubble(pageB, 'peer', 'file', 'data 1.bin');
    await fileBubble.waitFor({ timeout: waitMs });
    assert.match(await fileBubble.textContent(), /300\.0K/);
    const [download] = await Promise.all([
      pageB.waitForEvent('download', { timeout: waitMs }),
      fileBubble.locator('a.download').click(),
    ]);
    const saved = path.join(tmp, 'downloaded.bin');
    await download.saveAs(saved);
    assert.deepEqual(await readFile(saved), await readFile(bigFile));

    const preview = bubble(pageB, 'peer', 'file', 'pic.png').locator('img.preview');
    await preview.waitFor({ timeout: waitMs });
    await pageB.waitForFunction((img) => img.complete && img.naturalWidth === 2, await preview.elementHandle(), {
      timeout: waitMs,
    });

    // A directory grows as its parts arrive and offers each file.
    const dirName = 'Photos (2021)';
    const part = (p, size) => JSON.stringify({ type: null, data: null, msgType: 'dirPart', path: p, stat: null, partOf: dirName, size });
    peer.send(JSON.stringify({ type: null, data: null, msgType: 'dir', dirName, fullSize: 0, canDownload: false, urlPrifix: url }));
    peer.send(part(partA, 6));
    const dirBubble = bubble(pageA, 'peer', 'dir', dirName);
    await dirBubble.locator('.part').first().waitFor({ timeout: waitMs });
    peer.send(part(`${path.join(photos, 'sub dir')}/`, 0));
    peer.send(part(partB, 4096));
    peer.send(JSON.stringify({ type: null, data: null, msgType: 'dirPart', path: null, stat: 'complete', partOf: dirName, size: null }));
    await pageA.locator('.bubble.dir[data-complete="true"]').waitFor({ timeout: waitMs });
    assert.equal(await dirBubble.locator('.part').count(), 2);
    assert.match(await dirBubble.locator('.file-head .size').textContent(), /^2 个文件 · 4\.01K$/);
    assert.equal(await dirBubble.locator('.part-path').nth(1).textContent(), 'sub dir/b #1.bin');

    for (const [index, file] of [partA, partB].entries()) {
      const href = await dirBubble.locator('.part a.download').nth(index).getAttribute('href');
      assert.ok(href.startsWith(`http://127.0.0.1:${sharePort}/`), href);
      const answer = await pageA.request.get(href);
      assert.equal(answer.status(), 200, href);
      assert.deepEqual(await answer.body(), await readFile(file));
    }
  });

  test('a page reconnects by itself after the relay restarts', async () => {
    await stopProgram(relay.child);
    await pageA.locator('#status[data-state="closed"]').waitFor({ timeout: waitMs });
    relay = await startProgram(['relay', '--chat-port', String(chatPort)], chatPort);
    await pageA.locator('#status[data-state="open"]').waitFor({ timeout: waitMs });
    await pageB.locator('#status[data-state="open"]').waitFor({ timeout: waitMs });

    peer = await openSocket(chatUrl());
    await pageA.locator('#input').fill('after the restart');
    await pageA.locator('#input').press('Enter');
    assert.equal(await peer.waitFor((t) => t.includes('after the restart')), text('after the restart'));
    await bubble(pageB, 'peer', 'text', 'after the restart').waitFor({ timeout: waitMs });
  });
});
