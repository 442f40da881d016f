// Browsers sending files into a window, and taking a folder as one zip: a window created
// by `tolvane create` on one host of a namespace pair, Chromium and a `tolvane join`
// member on the other.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { chmod, mkdir, mkdtemp, open, readdir, readFile, rm, truncate, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { freePort, launchBrowser, openSocket, startProgram, stopProgram, tolvaneBin } from './support.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const netnsPair = path.join(here, '..', '..', 'scripts', 'netns-pair.sh');
const hostNs = `tvua${process.pid}`;
const memberNs = `tvub${process.pid}`;
const hostAddress = '10.77.0.1';
const pageUrl = `http://${hostAddress}:7000/`;
const waitMs = 20000;
const bigBytes = 200 * 1024 * 1024;

// A program inside a namespace, its output collected; lines go to its standard input.
function startIn(netns, args) {
  const child = spawn('ip', ['netns', 'exec', netns, tolvaneBin, '--log-level', 'error', ...args], {
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  return {
    child,
    output: () => output,
    type: (line) => child.stdin.write(`${line}\n`),
    events: () =>
      output
        .split('\n')
        .filter((l) => l.startsWith('{'))
        .map((l) => {
          try {
            return JSON.parse(l);
          } catch {
            return null;
          }
        })
        .filter(Boolean),
    async waitFor(predicate, what, timeoutMs = waitMs) {
      const deadline = Date.now() + timeoutMs;
      while (Date.now() < deadline) {
        const found = this.events().find(predicate);
        if (found) return found;
        await new Promise((r) => setTimeout(r, 50));
      }
      throw new Error(`no ${what} in:\n${output.slice(-4000)}`);
    },
  };
}

async function quit(program) {
  if (!program || program.child.exitCode !== null) return;
  program.type('/quit');
  const timer = setTimeout(() => program.child.kill('SIGKILL'), 10000);
  await new Promise((resolve) => program.child.once('exit', resolve));
  clearTimeout(timer);
}

async function sha256(file) {
  const hash = createHash('sha256');
  const handle = await open(file);
  for await (const chunk of handle.createReadStream()) hash.update(chunk);
  return hash.digest('hex');
}

async function waitForFile(file, digest, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      if ((await sha256(file)) === digest) return;
    } catch {
      // not there yet
    }
    await new Promise((r) => setTimeout(r, 250));
  }
  throw new Error(`${file} did not arrive whole`);
}

describe('uploads from a browser', () => {
  let tmp;
  let host;
  let member;
  let browser;
  let page;
  let uploadFolder;
  const files = {};

  before(async () => {
    execFileSync('bash', [netnsPair, 'create', hostNs, hostAddress, memberNs, '10.77.0.2']);
    tmp = await mkdtemp(path.join(os.tmpdir(), 'tolvane-upload-'));
    files.small = path.join(tmp, 'notes 笔记.txt');
    await writeFile(files.small, randomBytes(100 * 1024));
    files.big = path.join(tmp, 'big.bin');
    const big = await open(files.big, 'w');
    for (let written = 0; written < bigBytes; written += 8 << 20) await big.write(randomBytes(8 << 20));
    await big.close();
    // Beyond any window's limit, without taking the disk: a sparse file.
    files.huge = path.join(tmp, 'huge.bin');
    await writeFile(files.huge, '');
    await truncate(files.huge, 5 * 1024 ** 3);
    // A folder for the zip: nested, an empty folder, a name outside ASCII.
    files.folder = path.join(tmp, 'album');
    await mkdir(path.join(files.folder, 'sub', 'empty'), { recursive: true });
    await writeFile(path.join(files.folder, 'a.txt'), 'hello\n');
    await writeFile(path.join(files.folder, 'sub', '照片.jpg'), randomBytes(300 * 1024));
    await mkdir(path.join(tmp, 'got'));

    host = startIn(hostNs, ['create', '--no-fs-server', '--json', '--send', files.folder]);
    await host.waitFor((e) => JSON.stringify(e).includes(`http://${hostAddress}:7000`), 'join address');
    member = startIn(memberNs, [
      'join',
      `http://${hostAddress}:7000`,
      '--no-fs-server',
      '--json',
      '--get-all',
      path.join(tmp, 'got'),
    ]);
    const wrapper = path.join(tmp, 'chromium-in-netns');
    await writeFile(
      wrapper,
      `#!/bin/sh\nexec ip netns exec ${memberNs} ${process.env.CHROMIUM_BIN ?? '/usr/bin/chromium'} "$@"\n`,
    );
    await chmod(wrapper, 0o755);
    browser = await launchBrowser({ executablePath: wrapper });
    page = await browser.context.newPage();
    await page.goto(pageUrl);
    await page.locator('#status[data-state="open"]').waitFor({ timeout: waitMs });
  });

  after(async () => {
    await browser?.close();
    await quit(member);
    await quit(host);
    execFileSync('bash', [netnsPair, 'delete', hostNs, memberNs]);
    if (uploadFolder) {
      // Closing the window took every upload with it.
      await assert.rejects(readdir(uploadFolder), { code: 'ENOENT' });
    }
    await rm(tmp, { recursive: true, force: true });
  });

  const row = (name) => page.locator(`.upload[data-name="${name}"]`);

  test('two files reach a member byte for byte, and the host knows who sent them', async () => {
    await page.locator('#picker').setInputFiles([files.small, files.big]);
    await row('big.bin').locator('.upload-status', { hasText: '/s' }).first().waitFor({ timeout: waitMs });
    for (const name of ['notes 笔记.txt', 'big.bin']) {
      await page.locator(`.upload[data-name="${name}"][data-state="sent"]`).waitFor({ timeout: 120000 });
    }
    const upload = await host.waitFor((e) => e.event === 'upload', 'upload event');
    assert.equal(upload.uploadedBy, '10.77.0.2');
    uploadFolder = path.dirname(upload.path);
    // Both appear in the page as ordinary file messages of the window.
    await page.locator('.bubble.file', { hasText: 'big.bin' }).waitFor({ timeout: waitMs });

    await waitForFile(path.join(tmp, 'got', 'notes 笔记.txt'), await sha256(files.small), 60000);
    await waitForFile(path.join(tmp, 'got', 'big.bin'), await sha256(files.big), 120000);
    assert.deepEqual((await readdir(uploadFolder)).sort(), ['big.bin', 'notes 笔记.txt']);
  });

  test('a cancelled upload leaves no file', async () => {
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Network.enable');
    // Slow enough that the cancel lands mid-way.
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false,
      latency: 0,
      downloadThroughput: -1,
      uploadThroughput: 4 * 1024 * 1024,
    });
    const copy = path.join(tmp, 'cancelled.bin');
    await writeFile(copy, await readFile(files.big));
    await page.locator('#picker').setInputFiles([copy]);
    await row('cancelled.bin').locator('.upload-status', { hasText: '/s' }).waitFor({ timeout: waitMs });
    await row('cancelled.bin').locator('.upload-cancel').click();
    await page.locator('.upload[data-name="cancelled.bin"][data-state="cancelled"]').waitFor({ timeout: waitMs });
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false,
      latency: 0,
      downloadThroughput: -1,
      uploadThroughput: -1,
    });
    // The host sees the connection go and removes what had arrived.
    const deadline = Date.now() + 10000;
    let names;
    do {
      await new Promise((r) => setTimeout(r, 200));
      names = (await readdir(uploadFolder)).sort();
    } while (names.length !== 2 && Date.now() < deadline);
    assert.deepEqual(names, ['big.bin', 'notes 笔记.txt']);
    assert.ok(!host.output().includes('cancelled.bin"'), 'no file message for the cancelled upload');
  });

  test('a file over the limit is refused with a clear message in the page', async () => {
    await page.locator('#picker').setInputFiles([files.huge]);
    const refused = page.locator('.upload[data-name="huge.bin"][data-state="failed"]');
    await refused.waitFor({ timeout: waitMs });
    assert.match(await refused.locator('.upload-status').textContent(), /文件太大|too large/i);
    assert.deepEqual((await readdir(uploadFolder)).sort(), ['big.bin', 'notes 笔记.txt']);
  });

  test('a shared folder downloads from the page as a zip equal to the folder', async () => {
    const link = page.locator('.bubble.dir .dir-zip');
    await link.waitFor({ timeout: waitMs });
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    assert.equal(download.suggestedFilename(), 'album.zip');
    const zip = path.join(tmp, 'album.zip');
    await download.saveAs(zip);
    const check = `
import os, sys, zipfile
root, archive = sys.argv[1], sys.argv[2]
z = zipfile.ZipFile(archive)
assert z.testzip() is None
names = set(z.namelist())
want = set()
base = os.path.dirname(root)
for folder, dirs, files in os.walk(root):
    rel = os.path.relpath(folder, base)
    want.add(rel + "/")
    for f in files:
        want.add(rel + "/" + f)
        with open(os.path.join(folder, f), "rb") as h:
            assert z.read(rel + "/" + f) == h.read(), f
assert names == want, (sorted(names), sorted(want))
print("ok")
`;
    assert.equal(execFileSync('python3', ['-c', check, files.folder, zip]).toString().trim(), 'ok');
  });
});

describe('uploads into a standing relay', () => {
  // Without --uploads the route is not there; with it, files land in the folder and the
  // room hears of them.
  test('the route answers 404 unless the relay was given a folder', async () => {
    const tmp = await mkdtemp(path.join(os.tmpdir(), 'tolvane-relay-up-'));
    const chatPort = await freePort();
    const sharePort = await freePort();
    let relay = await startProgram(['relay', '--chat-port', String(chatPort)], chatPort);
    try {
      const answer = await fetch(`http://127.0.0.1:${chatPort}/upload/x.txt`, { method: 'PUT', body: 'x' });
      assert.equal(answer.status, 404);
    } finally {
      await stopProgram(relay.child);
    }
    relay = await startProgram(
      ['relay', '--chat-port', String(chatPort), '--uploads', tmp, '--share-port', String(sharePort)],
      chatPort,
    );
    try {
      const peer = await openSocket(`ws://127.0.0.1:${chatPort}/chat`);
      const answer = await fetch(`http://127.0.0.1:${chatPort}/upload/x.txt`, { method: 'PUT', body: 'hello' });
      assert.equal(answer.status, 201);
      assert.equal(await readFile(path.join(tmp, 'x.txt'), 'utf8'), 'hello');
      const text = await peer.waitFor((t) => t.includes('"msgType":"file"'));
      assert.equal(JSON.parse(text).fileName, 'x.txt');
      peer.close();
    } finally {
      await stopProgram(relay.child);
      await rm(tmp, { recursive: true, force: true });
    }
  });
});
