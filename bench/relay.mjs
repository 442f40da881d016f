// Relay benchmark: `tolvane relay` against a relay on the npm package `ws`, same load,
// one run, loopback only. Prints each figure side by side and as a ratio.
//
//   node bench/relay.mjs [--tolvane build/tolvane] [--clients 200] [--texts 10000] [--history 100000]
//
// Phases, each against a fresh relay process:
//   fan-out  N clients connected, one sends T texts of about 100 bytes; time until
//            every other client has all of them, and the relay's CPU time meanwhile;
//   replay   one client fills the history with H texts (a watcher confirms they were
//            all taken), then a new client asks for the history; time until its tip.
// Peak memory is the relay's VmHWM over both phases. Every phase has a deadline.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = {
  tolvane: path.join(here, '..', 'build', 'tolvane'),
  clients: 200,
  texts: 10000,
  history: 100000,
  deadline: 120, // seconds per phase
};
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, '');
  if (!(key in options)) throw new Error(`unknown option ${process.argv[i]}`);
  options[key] = key === 'tolvane' ? path.resolve(process.argv[i + 1]) : Number(process.argv[i + 1]);
}

const ticksPerSecond = 100; // USER_HZ on Linux

function cpuSeconds(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond; // utime + stime
}

function peakMemoryMiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]) / 1024;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function withDeadline(promise, what) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: over ${options.deadline} s`)), options.deadline * 1000);
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

async function startRelay(kind) {
  const port = await freePort();
  const [command, args] =
    kind === 'tolvane'
      ? [options.tolvane, ['--log-level', 'warning', 'relay', '--chat-port', String(port)]]
      : [process.execPath, [path.join(here, 'relay_ws.mjs'), String(port)]];
  const child = spawn(command, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  const started = Date.now();
  for (;;) {
    if (child.exitCode !== null) throw new Error(`${kind} relay ended with ${child.exitCode}`);
    const ok = await new Promise((resolve) => {
      const s = net.connect(port, '127.0.0.1');
      s.once('connect', () => (s.destroy(), resolve(true)));
      s.once('error', () => resolve(false));
    });
    if (ok) break;
    if (Date.now() - started > 10000) throw new Error(`${kind} relay did not start`);
    await new Promise((r) => setTimeout(r, 50));
  }
  return {
    pid: child.pid,
    url: `ws://127.0.0.1:${port}/chat`,
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once('exit', resolve);
        child.kill('SIGTERM');
        setTimeout(() => child.kill('SIGKILL'), 5000).unref();
      }),
  };
}

function connect(url, onText) {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(url, { perMessageDeflate: false });
    socket.on('message', (data, isBinary) => {
      if (!isBinary) onText(data);
    });
    socket.once('open', () => resolve(socket));
    socket.once('error', reject);
  });
}

function makeTexts(count) {
  const texts = [];
  for (let i = 0; i < count; ++i) {
    const content = `message ${String(i).padStart(6, '0')} `.padEnd(47, 'x');
    texts.push(JSON.stringify({ type: null, data: null, msgType: 'text', content }));
  }
  return texts; // each about 100 bytes
}

async function fanOut(relay) {
  const expected = options.texts;
  let done = 0;
  let finish;
  const allDone = new Promise((resolve) => (finish = resolve));
  const receivers = [];
  for (let i = 0; i < options.clients - 1; ++i) {
    let count = 0;
    receivers.push(
      await connect(relay.url, () => {
        if (++count === expected && ++done === options.clients - 1) finish();
      }),
    );
  }
  const sender = await connect(relay.url, () => {});
  const texts = makeTexts(expected);
  const cpuBefore = cpuSeconds(relay.pid);
  const start = process.hrtime.bigint();
  for (const text of texts) sender.send(text);
  await withDeadline(allDone, 'fan-out');
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const cpu = cpuSeconds(relay.pid) - cpuBefore;
  for (const socket of [...receivers, sender]) socket.terminate();
  const deliveries = expected * (options.clients - 1);
  return { seconds, deliveriesPerSecond: deliveries / seconds, cpu, cpuPerDeliveryUs: (cpu / deliveries) * 1e6 };
}

async function replay(relay) {
  const count = options.history;
  let seen = 0;
  let filled;
  const allFilled = new Promise((resolve) => (filled = resolve));
  const watcher = await connect(relay.url, () => {
    if (++seen === count) filled();
  });
  const sender = await connect(relay.url, () => {});
  for (const text of makeTexts(count)) sender.send(text);
  await withDeadline(allFilled, 'filling the history');
  watcher.terminate();
  sender.terminate();

  let received = 0;
  let tipped;
  const tip = new Promise((resolve) => (tipped = resolve));
  const asker = await connect(relay.url, (data) => {
    if (++received === count + 1) tipped(data.toString());
  });
  const cpuBefore = cpuSeconds(relay.pid);
  const start = process.hrtime.bigint();
  asker.send('{"type":"getHistory"}');
  const last = await withDeadline(tip, 'replay');
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (!last.includes('以上是历史消息')) throw new Error(`replay ended with ${last}`);
  const cpu = cpuSeconds(relay.pid) - cpuBefore;
  asker.terminate();
  return { seconds, cpu };
}

async function measure(kind) {
  const fanRelay = await startRelay(kind);
  let result;
  try {
    const fan = await fanOut(fanRelay);
    const fanPeak = peakMemoryMiB(fanRelay.pid);
    await fanRelay.stop();
    const replayRelay = await startRelay(kind);
    try {
      const rep = await replay(replayRelay);
      result = { fan, rep, fanPeak, replayPeak: peakMemoryMiB(replayRelay.pid) };
    } finally {
      await replayRelay.stop();
    }
  } finally {
    await fanRelay.stop();
  }
  return result;
}

const row = (label, a, b, unit, digits = 2) =>
  console.log(
    `${label.padEnd(34)} ${a.toFixed(digits).padStart(12)} ${b.toFixed(digits).padStart(12)}  ${unit.padEnd(8)} ${(a / b).toFixed(2).padStart(6)}`,
  );

const tolvane = await measure('tolvane');
const ws = await measure('ws');
console.log(
  `relay benchmark: ${options.clients} clients, ${options.texts} texts of ~100 bytes from one, history of ${options.history}`,
);
console.log(`${''.padEnd(34)} ${'tolvane'.padStart(12)} ${'ws'.padStart(12)}  ${'unit'.padEnd(8)} ${'ratio'.padStart(6)}`);
row('fan-out: time until all delivered', tolvane.fan.seconds, ws.fan.seconds, 's');
row('fan-out: deliveries per second', tolvane.fan.deliveriesPerSecond, ws.fan.deliveriesPerSecond, '1/s', 0);
row('fan-out: relay CPU time', tolvane.fan.cpu, ws.fan.cpu, 's');
row('fan-out: relay CPU per delivery', tolvane.fan.cpuPerDeliveryUs, ws.fan.cpuPerDeliveryUs, 'us', 3);
row('fan-out: relay peak memory', tolvane.fanPeak, ws.fanPeak, 'MiB', 1);
row('replay: time to replay history', tolvane.rep.seconds, ws.rep.seconds, 's', 3);
row('replay: relay CPU time', tolvane.rep.cpu, ws.rep.cpu, 's');
row('replay: relay peak memory', tolvane.replayPeak, ws.replayPeak, 'MiB', 1);
