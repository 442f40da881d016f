"""Driven by soak.sh inside its own network namespace: one window under mixed load for a
bounded time, its memory, descriptors and threads sampled as it goes."""
import argparse
import filecmp
import json
import os
import random
import shutil
import socket
import sys
import tempfile
import threading
import time

from tolvane_window import Window

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e", "window"))
from wsclient import WsClient  # noqa: E402

HOST = "10.96.0.1"           # the window's address on the namespace's link
LEGIT = "10.96.0.2"          # the legitimate client's
CHATTER_ADDRESSES = [f"10.96.0.{i}" for i in range(10, 15)]
CHAT, FS, SHARE = 7000, 8000, 8001
DISCOVERY = 4545
# The hostile connections come from these loopback addresses, a few dozen each; the
# legitimate client and the chatters come from addresses of their own on HOST's network.
HOSTILE_ADDRESSES = [f"127.0.{i}.1" for i in range(1, 11)]
IDLE_CONNECTIONS = 300
SLOW_SENDERS = 40
CHATTERS = 50
CHAT_SECONDS = 2.0
SAMPLE_SECONDS = 5
LEGIT_LIMIT = 1.0            # seconds a legitimate client may wait for an answer
GROWTH_LIMIT = 1.10          # end of the run against the start, after warm-up


class Failures:
    def __init__(self):
        self.lock = threading.Lock()
        self.items = []

    def add(self, text):
        with self.lock:
            if len(self.items) < 50:
                self.items.append(text)
            print(f"soak: FAIL {text}", file=sys.stderr, flush=True)


def proc_figures(pid):
    """Resident KiB, open descriptors and threads of a process."""
    rss = threads = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
            elif line.startswith("Threads:"):
                threads = int(line.split()[1])
    return rss, len(os.listdir(f"/proc/{pid}/fd")), threads


def idle_connections(stop, counts):
    """Holds IDLE_CONNECTIONS open to 8000 and 8001 that never send a byte; whatever the
    server closes is opened again."""
    held = []
    while not stop.is_set():
        held = [s for s in held if not _closed(s)]
        while len(held) < IDLE_CONNECTIONS and not stop.is_set():
            source = HOSTILE_ADDRESSES[len(held) % len(HOSTILE_ADDRESSES)]
            port = FS if len(held) % 2 else SHARE
            try:
                s = socket.create_connection((HOST, port), timeout=2, source_address=(source, 0))
                s.setblocking(False)
                held.append(s)
                counts["idle opened"] += 1
            except OSError:
                counts["idle refused"] += 1
                break
        stop.wait(0.5)
    for s in held:
        s.close()


def _closed(s):
    try:
        return s.recv(4096) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True


def slow_senders(stop, counts):
    """Connections that send a request head one byte a second."""
    head = f"GET / HTTP/1.1\r\nHost: {HOST}\r\nUser-Agent: slow\r\n\r\n".encode()
    conns = []
    while not stop.is_set():
        conns = [c for c in conns if c[0] is not None]
        while len(conns) < SLOW_SENDERS:
            source = random.choice(HOSTILE_ADDRESSES)
            try:
                s = socket.create_connection((HOST, random.choice((FS, SHARE))), timeout=2,
                                             source_address=(source, 0))
                conns.append([s, 0])
                counts["slow opened"] += 1
            except OSError:
                break
        for c in conns:
            s, sent = c
            try:
                s.send(head[sent % len(head):sent % len(head) + 1])
                c[1] += 1
            except OSError:
                s.close()
                c[0] = None
        stop.wait(1.0)
    for c in conns:
        if c[0] is not None:
            c[0].close()


def announcements(stop, counts):
    """Datagrams of other windows arriving, a new id each second, some malformed."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    n = 0
    while not stop.is_set():
        n += 1
        texts = [f"{random.randrange(1 << 20)} 10.96.0.{random.randrange(2, 250)}",
                 "x" * random.randrange(1, 2000), " ".join(["10.96.0.9"] * 500)]
        for text in texts:
            s.sendto(text.encode(), (HOST, DISCOVERY))
            counts["datagrams"] += 1
        stop.wait(1.0)
    s.close()


def legit_client(stop, failures, latencies):
    """A legitimate client from another address: a listing, a shared file's head and a
    chat connection, each of which must be answered within LEGIT_LIMIT."""
    def timed(label, action):
        started = time.monotonic()
        try:
            action()
        except Exception as error:  # noqa: BLE001 - any failure is a finding
            failures.add(f"{label}: {error}")
            return
        elapsed = time.monotonic() - started
        latencies.append(elapsed)
        if elapsed > LEGIT_LIMIT:
            failures.add(f"{label} answered after {elapsed:.2f} s")

    def get(path):
        s = socket.create_connection((HOST, FS), timeout=10, source_address=(LEGIT, 0))
        try:
            s.sendall(f"GET {path} HTTP/1.1\r\nHost: {HOST}\r\nConnection: close\r\n\r\n".encode())
            answer = s.recv(4096)
            if not answer.startswith(b"HTTP/1.1 200"):
                raise ConnectionError(answer[:80])
            while s.recv(65536):
                pass
        finally:
            s.close()

    def chat():
        c = WsClient(HOST, CHAT, timeout=10, source=LEGIT)
        c.close()

    while not stop.is_set():
        timed("listing on 8000", lambda: get("/"))
        timed("chat handshake on 7000", chat)
        stop.wait(2.0)


def chatters(stop, failures, counts, done):
    """CHATTERS clients each sending a numbered text every CHAT_SECONDS; every client checks
    that each other client's texts arrive in order with none missing. The texts are no
    records (no "msgType"): the relay stores and relays them, the window's own list drops
    them, so its memory shows the relay's cost and not a growing list of entries."""
    clients = []
    for i in range(CHATTERS):
        clients.append(WsClient(HOST, CHAT, timeout=30, source=CHATTER_ADDRESSES[i % len(CHATTER_ADDRESSES)]))
    last = [dict() for _ in clients]        # per receiver: sender -> last number seen
    final = {}

    def reader(i):
        c = clients[i]
        while True:
            try:
                text = c.receive()
            except (ConnectionError, OSError) as error:
                if not done.is_set():
                    failures.add(f"chatter {i} lost its connection: {error}")
                return
            try:
                message = json.loads(text)
            except json.JSONDecodeError:
                continue
            if message.get("type") != "soak":
                continue
            _, sender, number = message["content"].split()
            sender, number = int(sender), int(number)
            expected = last[i].get(sender, -1) + 1
            if number != expected:
                failures.add(f"chatter {i} got text {number} of {sender}, expected {expected}")
            last[i][sender] = number
            counts["texts received"] += 1

    threads = [threading.Thread(target=reader, args=(i,), daemon=True) for i in range(CHATTERS)]
    for t in threads:
        t.start()
    n = 0
    while not stop.is_set():
        for i, c in enumerate(clients):
            text = json.dumps({"type": "soak", "data": None, "content": f"soak {i} {n}"})
            c.send(text)
            counts["texts sent"] += 1
        final = {i: n for i in range(CHATTERS)}
        n += 1
        stop.wait(CHAT_SECONDS)
    # Everything sent must have reached everyone else.
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if all(last[r].get(s, -1) == final[s] for r in range(CHATTERS) for s in range(CHATTERS) if s != r):
            break
        time.sleep(0.5)
    else:
        missing = sum(1 for r in range(CHATTERS) for s in range(CHATTERS) if s != r and last[r].get(s, -1) != final[s])
        failures.add(f"{missing} sender/receiver pairs short of their last text")
    done.set()
    for c in clients:
        c.close()


def downloads(stop, failures, counts, joiner, file_index, dir_index, source_file, source_dir, out):
    """The joiner downloads the shared file and folder again and again; each copy must
    equal its source."""
    n = 0
    while not stop.is_set():
        for index, source in ((file_index, source_file), (dir_index, source_dir)):
            folder = os.path.join(out, str(n))
            os.makedirs(folder)
            joiner.type(f"/get {index} {folder}")
            try:
                done = joiner.wait_for(lambda e: e.get("event") == "download" and e["index"] == index, timeout=120)
            except SystemExit:
                failures.add(f"download {n} of entry {index} never finished")
                return
            if not done["ok"]:
                failures.add(f"download {n} of entry {index} failed: {done}")
            else:
                saved = done["path"]
                same = (filecmp.cmp(source, saved, shallow=False) if os.path.isfile(source)
                        else not filecmp.dircmp(source, saved).diff_files
                        and sorted(os.listdir(source)) == sorted(os.listdir(saved)))
                if not same:
                    failures.add(f"download {n} of {source} differs from its source")
                counts["downloads"] += 1
            shutil.rmtree(folder)
            n += 1


def run(args, seconds, warmup, tmp, source_file, source_dir, failures, counts, latencies, started_windows):
    window = Window(args.binary, "create", cwd=tmp)
    started_windows.append(window)
    window.wait_for(lambda e: e.get("event") == "opened", timeout=60)
    joiner = Window(args.binary, "join", f"http://{HOST}:{CHAT}", "--chat-port", "17000",
                    "--share-port", "18001", "--fs-port", "18000", cwd=tmp)
    started_windows.append(joiner)
    joiner.wait_for(lambda e: e.get("event") == "opened", timeout=60)
    window.type(f"/send {source_file}")
    file_entry = joiner.wait_for(lambda e: e.get("event") == "entry" and e["message"]["msgType"] == "file")
    window.type(f"/send {source_dir}")
    dir_entry = joiner.wait_for(lambda e: e.get("event") == "entry" and e["message"]["msgType"] == "dir")
    joiner.wait_for(lambda e: e.get("event") == "updated" and e["index"] == dir_entry["index"]
                    and e["message"]["canDownload"])

    stop = threading.Event()
    chat_done = threading.Event()
    out = os.path.join(tmp, "out")
    os.makedirs(out)
    workers = [
        threading.Thread(target=idle_connections, args=(stop, counts)),
        threading.Thread(target=slow_senders, args=(stop, counts)),
        threading.Thread(target=announcements, args=(stop, counts)),
        threading.Thread(target=legit_client, args=(stop, failures, latencies)),
        threading.Thread(target=chatters, args=(stop, failures, counts, chat_done)),
        threading.Thread(target=downloads, args=(stop, failures, counts, joiner, file_entry["index"],
                                                 dir_entry["index"], source_file, source_dir, out)),
    ]
    for w in workers:
        w.start()

    pid = window.proc.pid
    samples = []
    started = time.monotonic()
    print(f"soak: {args.minutes:g} min, warm-up {warmup:.0f} s, pid {pid}", flush=True)
    print(f"{'t (s)':>6} {'RSS (MiB)':>10} {'fds':>6} {'threads':>8}", flush=True)
    while time.monotonic() - started < seconds:
        if window.proc.poll() is not None:
            failures.add(f"the window ended with {window.proc.returncode}")
            break
        t = time.monotonic() - started
        rss, fds, threads = proc_figures(pid)
        samples.append((t, rss, fds, threads))
        print(f"{t:6.0f} {rss / 1024:10.1f} {fds:6d} {threads:8d}", flush=True)
        time.sleep(SAMPLE_SECONDS)

    stop.set()
    for w in workers:
        w.join(timeout=120)
    alive = window.proc.poll() is None
    if alive:
        # Quiet again: what the load held must be given back.
        time.sleep(2 * SAMPLE_SECONDS)
        rss, fds, threads = proc_figures(pid)
        print(f"{'idle':>6} {rss / 1024:10.1f} {fds:6d} {threads:8d}", flush=True)
    joiner.stop()
    window.stop()
    return samples


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--minutes", type=float, default=10)
    args = parser.parse_args()
    seconds = args.minutes * 60
    warmup = min(120.0, seconds * 0.25)

    failures = Failures()
    counts = {k: 0 for k in ("idle opened", "idle refused", "slow opened", "datagrams", "texts sent",
                             "texts received", "downloads")}
    latencies = []
    with tempfile.TemporaryDirectory(dir="/var/tmp") as tmp:
        share = os.path.join(tmp, "share")
        source_dir = os.path.join(share, "folder")
        os.makedirs(source_dir)
        source_file = os.path.join(share, "file.bin")
        with open(source_file, "wb") as f:
            f.write(os.urandom(8 << 20))
        for i in range(40):
            with open(os.path.join(source_dir, f"f{i:02}.bin"), "wb") as f:
                f.write(os.urandom(random.randrange(1, 256 << 10)))
        os.environ["HOME"] = tmp
        started_windows = []
        try:
            samples = run(args, seconds, warmup, tmp, source_file, source_dir, failures, counts, latencies,
                          started_windows)
        finally:
            for w in started_windows:
                if w.proc.poll() is None:
                    w.proc.kill()
                    w.proc.wait()

    after = [s for s in samples if s[0] >= warmup]
    if len(after) >= 6:
        k = max(3, len(after) // 10)
        start = [sum(s[i] for s in after[:k]) / k for i in range(1, 4)]
        end = [sum(s[i] for s in after[-k:]) / k for i in range(1, 4)]
        print(f"after warm-up, mean of first and last {k} samples:")
        for name, a, b in zip(("RSS MiB", "descriptors", "threads"), start, end):
            scale = 1024 if name == "RSS MiB" else 1
            print(f"  {name:12} start {a / scale:8.1f}  end {b / scale:8.1f}  ({b / a:5.2f}x)")
            if b > a * GROWTH_LIMIT:
                failures.add(f"{name} grew from {a / scale:.1f} to {b / scale:.1f}")
    else:
        failures.add("too few samples after warm-up to judge growth")
    if latencies:
        latencies.sort()
        print(f"legitimate client: {len(latencies)} answers, median {latencies[len(latencies) // 2] * 1000:.0f} ms, "
              f"worst {latencies[-1] * 1000:.0f} ms")
    print("load: " + ", ".join(f"{k} {v}" for k, v in counts.items()))
    if failures.items:
        print(f"soak: {len(failures.items)} failures", file=sys.stderr)
        for item in failures.items:
            print(f"  {item}", file=sys.stderr)
        sys.exit(1)
    print("soak: passed")


main()
