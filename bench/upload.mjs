// Upload benchmark: a browser (Debian's Chromium, driven by playwright-core from
// tests/web) sends a 1 GiB file into `tolvane relay --uploads`, against curl downloading
// the same file from the relay's shared-file server; curl uploading it is shown too. The
// relay's resident memory is sampled every 100 ms during the browser's upload: it must stay
// flat, since bodies go to disk as they arrive. Loopback only (a relay does not announce).
//
//   node bench/upload.mjs [--tolvane build/tolvane] [--mib 1024]
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, openSync, readFileSync, rmSync, writeSync, closeSync } from 'node:fs';
import { createRequire } from 'node:module';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'tests', 'web', 'package.json'));
const { chromium } = require('playwright-core');

const options = { tolvane: path.join(here, '..', 'build', 'tolvane'), mib: 1024 };
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, '');
  if (!(key in options)) throw new Error(`unknown option ${process.argv[i]}`);
  options[key] = key === 'tolvane' ? path.resolve(process.argv[i + 1]) : Number(process.argv[i + 1]);
}

const freePort = () =>
  new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });

const status = (pid, key) => {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith(key));
  return Number(line.split(/\s+/)[1]);
};

const tmp = mkdtempSync(path.join(os.tmpdir(), 'tolvane-bench-upload-'));
const file = path.join(tmp, 'payload.bin');
const fd = openSync(file, 'w');
const chunk = randomBytes(16 << 20);
for (let i = 0; i < options.mib / 16; ++i) writeSync(fd, chunk);
closeSync(fd);
const bytes = options.mib * 1024 * 1024;

const chatPort = await freePort();
const sharePort = await freePort();
const uploads = path.join(tmp, 'uploads');
const relay = spawn(options.tolvane, ['--log-level', 'error', 'relay', '--chat-port', String(chatPort),
  '--share-port', String(sharePort), '--uploads', uploads], { stdio: 'ignore' });
let browser;
try {
  for (let i = 0; i < 100; ++i) {
    try {
      await fetch(`http://127.0.0.1:${chatPort}/upload/`);
      break;
    } catch {
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM_BIN ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu'] });
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${chatPort}/`);

  const rssBefore = status(relay.pid, 'VmRSS');
  let rssPeak = rssBefore;
  const sampler = setInterval(() => (rssPeak = Math.max(rssPeak, status(relay.pid, 'VmRSS'))), 100);
  const started = performance.now();
  await page.locator('#picker').setInputFiles(file);
  await page.locator('.upload[data-name="payload.bin"][data-state="sent"]').waitFor({ timeout: 600000 });
  const browserSeconds = (performance.now() - started) / 1000;
  clearInterval(sampler);

  const curl = (args) => {
    const out = execFileSync('curl', ['-s', '-o', '/dev/null', '-w', '%{time_total}', ...args]).toString();
    return Number(out);
  };
  const download = curl([`http://127.0.0.1:${sharePort}${encodeURI(path.join(uploads, 'payload.bin'))}`]);
  const curlUpload = curl(['-T', file, `http://127.0.0.1:${chatPort}/upload/curl.bin`]);

  const mibps = (s) => (options.mib / s).toFixed(0);
  console.log(`| ${options.mib} MiB | MiB/s | ratio to curl download |`);
  console.log('|---|---|---|');
  console.log(`| Chromium upload | ${mibps(browserSeconds)} | ${(download / browserSeconds).toFixed(2)} |`);
  console.log(`| curl upload | ${mibps(curlUpload)} | ${(download / curlUpload).toFixed(2)} |`);
  console.log(`| curl download | ${mibps(download)} | 1.00 |`);
  console.log(`relay resident memory during the browser's upload: ${(rssBefore / 1024).toFixed(1)} MiB before, ` +
    `${(rssPeak / 1024).toFixed(1)} MiB at most (${bytes} bytes sent)`);
} finally {
  await browser?.close();
  relay.kill('SIGTERM');
  rmSync(tmp, { recursive: true, force: true });
}
