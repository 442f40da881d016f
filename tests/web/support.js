// Processes, ports and the browser for the web client's tests.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import WebSocket from 'ws';

export const tolvaneBin = process.env.TOLVANE_BIN;
const chromiumPath = process.env.CHROMIUM_BIN ?? '/usr/bin/chromium';

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function portAnswers(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

// Starts a program and waits until `port` accepts connections. Resolves to
// { child, output } or rejects with what the program printed if it ended first.
export async function startProgram(args, port, timeoutMs = 10000) {
  const child = spawn(tolvaneBin, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  let exited = null;
  child.once('exit', (code) => (exited = code));
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (exited !== null) {
      const error = new Error(`${path.basename(tolvaneBin)} ${args.join(' ')} ended with ${exited}:\n${output}`);
      error.output = output;
      throw error;
    }
    if (await portAnswers(port)) return { child, output: () => output };
    await new Promise((r) => setTimeout(r, 50));
  }
  child.kill('SIGKILL');
  throw new Error(`${args.join(' ')} did not listen on ${port} in time:\n${output}`);
}

export function stopProgram(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

// The browser's preferred language is `locale`; Chinese unless a test asks otherwise,
// as the texts of the tests are the client's own. `executablePath` may name a wrapper
// that starts Chromium elsewhere (a network namespace).
export async function launchBrowser({ locale = 'zh-CN', executablePath = chromiumPath } = {}) {
  const profile = await mkdtemp(path.join(os.tmpdir(), 'tolvane-web-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    locale,
    headless: true,
    acceptDownloads: true,
    viewport: { width: 390, height: 844 },
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  return {
    context,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// A chat client of the tests, recording every text it receives.
export async function openSocket(url) {
  const socket = new WebSocket(url);
  const received = [];
  socket.on('message', (data, isBinary) => {
    if (!isBinary) received.push(data.toString('utf8'));
  });
  await new Promise((resolve, reject) => {
    socket.once('open', resolve);
    socket.once('error', reject);
  });
  return {
    socket,
    received,
    send: (text) => socket.send(text),
    async waitFor(predicate, timeoutMs = 10000) {
      const deadline = Date.now() + timeoutMs;
      while (Date.now() < deadline) {
        const found = received.find(predicate);
        if (found !== undefined) return found;
        await new Promise((r) => setTimeout(r, 20));
      }
      throw new Error(`no matching text among: ${JSON.stringify(received)}`);
    },
    close: () => socket.close(),
  };
}
