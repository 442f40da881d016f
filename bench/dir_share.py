"""Driven by dir_share.sh inside its own network namespace.

A window (`tolvane create`) shares a folder of 100,000 entries (100 folders of 999 files)
with `/send`. Meanwhile a probe asks the same process's file-system server for a small
file every 10 ms on one keep-alive connection: each answer's delay is how long the event
loop could not serve it. A WebSocket client in its own process counts the parts the relay
passes on and notes the end mark. Printed: the longest and the 99th-percentile delay at
rest and while sharing, how many probes waited more than 50 ms, and how long the parts
and the end mark took."""
import base64
import multiprocessing
import os
import socket
import struct
import sys
import tempfile
import time

from tolvane_window import Window

BINARIES = sys.argv[1:]
CHAT, SHARE, FS = 17100, 18101, 18100
FOLDERS, FILES_PER_FOLDER = 100, 999
ENTRIES = FOLDERS * (FILES_PER_FOLDER + 1)
PROBE_EVERY = 0.010


def watch(ready, results, deadline_s):
    """Counts the relayed parts of the shared folder; reports when each phase ended."""
    sock = socket.create_connection(("127.0.0.1", CHAT), timeout=deadline_s)
    key = base64.b64encode(os.urandom(16)).decode()
    sock.sendall((f"GET /chat HTTP/1.1\r\nHost: 127.0.0.1:{CHAT}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
    buf = b""
    while b"\r\n\r\n" not in buf:
        buf += sock.recv(4096)
    buf = buf.split(b"\r\n\r\n", 1)[1]
    ready.set()
    parts, first, last, end = 0, None, None, None
    while end is None:
        chunk = sock.recv(1 << 20)
        if not chunk:
            break
        buf += chunk
        while len(buf) >= 2:
            n, at = buf[1] & 0x7F, 2
            if n == 126:
                if len(buf) < 4:
                    break
                n, at = struct.unpack(">H", buf[2:4])[0], 4
            elif n == 127:
                if len(buf) < 10:
                    break
                n, at = struct.unpack(">Q", buf[2:10])[0], 10
            if len(buf) < at + n:
                break
            payload, buf = buf[at:at + n], buf[at + n:]
            if b'"dirPart"' in payload:
                now = time.monotonic()
                if b'"complete"' in payload:
                    end = now
                else:
                    parts += 1
                    first = first or now
                    last = now
    results.put((parts, first, last, end))


class Probe:
    """Asks the file-system server for one small file every 10 ms, keeping the delays."""

    def __init__(self, path):
        self.request = f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode()
        self.sock = socket.create_connection(("127.0.0.1", FS), timeout=30)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = b""

    def ask(self):
        start = time.monotonic()
        self.sock.sendall(self.request)
        while b"\r\n\r\n" not in self.buf:
            self.buf += self.sock.recv(65536)
        head, self.buf = self.buf.split(b"\r\n\r\n", 1)
        length = next(int(l.split(b":")[1]) for l in head.split(b"\r\n") if l.lower().startswith(b"content-length"))
        while len(self.buf) < length:
            self.buf += self.sock.recv(65536)
        self.buf = self.buf[length:]
        return time.monotonic() - start

    def run(self, until, since=None):
        delays = []
        next_at = time.monotonic()
        while not until():
            asked = time.monotonic()
            delays.append(self.ask())
            if since is not None and delays[-1] > 0.050:
                print(f"  {delays[-1] * 1000:.0f} ms at {asked - since:.2f} s", file=sys.stderr)
            next_at += PROBE_EVERY
            time.sleep(max(0.0, next_at - time.monotonic()))
        return delays


def summary(delays):
    ordered = sorted(delays)
    return {"max": ordered[-1] * 1000, "p99": ordered[int(len(ordered) * 0.99)] * 1000,
            "over50": sum(1 for d in delays if d > 0.050), "probes": len(delays)}


def measure(binary, tmp, tree, probe_file):
    window = Window(binary, "create", "--chat-port", str(CHAT), "--share-port", str(SHARE), "--fs-port", str(FS),
                    cwd=tmp)
    window.wait_for(lambda e: e.get("event") == "opened")
    probe = Probe(probe_file)
    rest_until = time.monotonic() + 2.0
    rest = summary(probe.run(lambda: time.monotonic() > rest_until))

    ready, results = multiprocessing.Event(), multiprocessing.Queue()
    watcher = multiprocessing.Process(target=watch, args=(ready, results, 300))
    watcher.start()
    ready.wait(30)
    time.sleep(0.2)
    start = time.monotonic()
    window.type(f"/send {tree}")
    deadline = start + 300
    sharing = summary(probe.run(lambda: not watcher.is_alive() or time.monotonic() > deadline, start))
    parts, first, last, end = results.get(timeout=10)
    watcher.join()
    peak = window.peak_kib()
    window.stop()
    return {"rest": rest, "sharing": sharing, "parts": parts, "first": first - start if first else None,
            "last": last - start if last else None, "end": end - start if end else None, "peak": peak / 1024}


def main():
    with tempfile.TemporaryDirectory(dir="/var/tmp") as tmp:
        tree = os.path.join(tmp, "tree")
        for d in range(FOLDERS):
            folder = os.path.join(tree, f"s{d:03}")
            os.makedirs(folder)
            for i in range(FILES_PER_FOLDER):
                with open(os.path.join(folder, f"f{i:04}.txt"), "wb") as f:
                    f.write(b"x" * (i % 64))
        probe_file = os.path.join(tmp, "probe.txt")
        with open(probe_file, "wb") as f:
            f.write(b"probe")
        os.sync()

        runs = [measure(binary, tmp, tree, probe_file) for binary in BINARIES]
        names = ["tolvane"] + (["other"] if len(runs) > 1 else [])
        print(f"folder of {ENTRIES:,} entries; a probe every {PROBE_EVERY * 1000:.0f} ms on the file-system server")
        print(f"{'':40}" + "".join(f"{n:>12}" for n in names))

        def row(label, values, fmt):
            print(f"{label:40}" + "".join(f"{fmt(v):>12}" for v in values))

        seconds = lambda v: "-" if v is None else f"{v:.2f}"
        row("at rest: longest delay, ms", [r["rest"]["max"] for r in runs], lambda v: f"{v:.1f}")
        row("sharing: longest delay, ms", [r["sharing"]["max"] for r in runs], lambda v: f"{v:.1f}")
        row("sharing: 99th percentile, ms", [r["sharing"]["p99"] for r in runs], lambda v: f"{v:.1f}")
        row("sharing: probes over 50 ms", [f"{r['sharing']['over50']}/{r['sharing']['probes']}" for r in runs], str)
        row("parts relayed", [r["parts"] for r in runs], lambda v: f"{v:,}")
        row("first part after /send, s", [r["first"] for r in runs], seconds)
        row("last part after /send, s", [r["last"] for r in runs], seconds)
        row("end mark after /send, s", [r["end"] for r in runs], seconds)
        row("peak memory, MiB", [r["peak"] for r in runs], lambda v: f"{v:.1f}")
        for r in runs:
            assert r["parts"] == ENTRIES, f"{r['parts']} parts relayed, {ENTRIES} expected"


main()
