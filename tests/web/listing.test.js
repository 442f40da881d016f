// The file-system server's listing in Debian's Chromium: links open what they name,
// whatever the name holds, and the "直接下载" button downloads the file.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdtemp, readFile, rm, writeFile, mkdir } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { freePort, launchBrowser, startProgram, stopProgram } from './support.js';

describe('file-system listing', () => {
  let tmp;
  let server;
  let browser;
  let base;
  const content = randomBytes(300000);

  before(async () => {
    tmp = await mkdtemp(path.join(os.tmpdir(), 'tolvane-listing-'));
    await mkdir(path.join(tmp, 'sub dir #1'));
    await writeFile(path.join(tmp, 'sub dir #1', 'a b?%.bin'), content);
    await writeFile(path.join(tmp, 'top.txt'), 'top');
    const port = await freePort();
    server = (await startProgram(['serve', tmp, '--fs-port', String(port), '--address', '127.0.0.1'], port)).child;
    base = `http://127.0.0.1:${port}/`;
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await stopProgram(server);
    await rm(tmp, { recursive: true, force: true });
  });

  test('a link with awkward characters opens its folder and the button downloads the file', async () => {
    const page = await browser.context.newPage();
    await page.goto(base);
    await page.getByRole('link', { name: 'sub dir #1/' }).click();
    await page.getByRole('link', { name: 'a b?%.bin' }).waitFor();
    assert.match(decodeURIComponent(page.url()), /sub dir #1\/$/);

    const row = page.locator('tr', { has: page.getByRole('link', { name: 'a b?%.bin' }) });
    const download = new Promise((resolve) => {
      // The button opens the download address in a new window; the download starts there.
      browser.context.once('page', (popup) => popup.once('download', resolve));
      page.once('download', resolve);
    });
    await row.getByRole('button', { name: '直接下载' }).click();
    const file = await download;
    // The attachment name arrives whole; Chromium only swaps the '?' it will not save.
    assert.equal(file.suggestedFilename(), 'a b_%.bin');
    const saved = path.join(tmp, 'saved.bin');
    await file.saveAs(saved);
    assert.deepEqual(await readFile(saved), content);
    await page.close();
  });
});
