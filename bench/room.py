"""Driven by room.sh: one sender, 50 receivers behind one shaped link."""
import filecmp
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

from benchnet import Net, wait_all
from nginx_conf import nginx_args
from tolvane_window import Window

TOLVANE = sys.argv[1]
RECEIVERS = int(os.environ.get("ROOM_RECEIVERS", 50))
HOSTS = 5
RATE_MBIT = 1000
SIZE = 20 << 20
TEXTS = 1000
CHAT, SHARE, NGINX_PORT = 17000, 18001, 18080
SENDER_IP = "10.78.0.1"


class TextLog:
    """The benchmark's texts a window received, in the order they came, and when the last came."""

    def __init__(self):
        self.texts = []
        self.last_text_at = None

    def note(self, at, event):
        # Only the benchmark's own texts: the window's own lines (joined, ...) are texts too.
        if (event.get("event") == "entry" and event["message"].get("msgType") == "text"
                and str(event["message"].get("content")).startswith("text ")):
            self.texts.append(event["message"].get("content"))
            self.last_text_at = at
            return True
        return event.get("event") == "progress"


class Member(TextLog):
    """A receiver's window."""

    def __init__(self, net, ns, out):
        super().__init__()
        os.makedirs(out)
        self.out = out
        self.window = Window(TOLVANE, "join", f"http://{SENDER_IP}:{CHAT}", "--get-all", out,
                             "--share-port", "0", "--no-fs-server", cwd=out, prefix=["ip", "netns", "exec", ns],
                             on_event=self.note)
        net.procs.append(self.window.proc)


def make_network(net):
    a, switch = net.ns("a"), net.ns("s")
    hosts = [net.ns(f"r{i}") for i in range(HOSTS)]
    net.veth(a, "veth0", switch, "pa")
    for i, host in enumerate(hosts):
        net.veth(host, "veth0", switch, f"p{i}")
    net.bridge(switch, "br0", ["pa"] + [f"p{i}" for i in range(HOSTS)])
    net.host(a, "veth0", f"{SENDER_IP}/24")
    for i, host in enumerate(hosts):
        net.host(host, "veth0", f"10.78.0.{11 + i}/24")
    # Everything the sender sends to the room leaves through this one shaped interface.
    net.shape(a, "veth0", RATE_MBIT)
    return a, hosts


def same_everywhere(original, copies):
    bad = [c for c in copies if not os.path.exists(c) or not filecmp.cmp(original, c, shallow=False)]
    return len(copies) - len(bad)


def nginx_run(net, a, hosts, tmp, share):
    os.chmod(tmp, 0o755)  # nginx's worker drops to an unprivileged user
    proc = net.run(a, nginx_args(tmp, f"{SENDER_IP}:{NGINX_PORT}", share))
    url = f"http://{SENDER_IP}:{NGINX_PORT}/room.bin"
    deadline = time.monotonic() + 10
    while subprocess.run(["ip", "netns", "exec", hosts[0], "curl", "-s", "-o", "/dev/null", "--fail", url]).returncode:
        if time.monotonic() > deadline:
            raise SystemExit("nginx did not come up")
        time.sleep(0.1)
    out = os.path.join(tmp, "curl")
    os.makedirs(out)
    copies = [os.path.join(out, f"c{i}.bin") for i in range(RECEIVERS)]
    os.sync()
    start = time.monotonic()
    curls = [net.run(hosts[i % HOSTS], ["curl", "-sS", "--fail", "-o", copies[i], url]) for i in range(RECEIVERS)]
    end = wait_all(curls, 300)
    assert all(c.returncode == 0 for c in curls), "a curl failed"
    whole = same_everywhere(os.path.join(share, "room.bin"), copies)
    net.end(proc)
    for c in copies:
        os.remove(c)
    return end - start, whole


def main():
    with tempfile.TemporaryDirectory(dir="/var/tmp") as tmp, Net("room") as net:
        a, hosts = make_network(net)
        share = os.path.join(tmp, "share")
        os.makedirs(share)
        original = os.path.join(share, "room.bin")
        with open(original, "wb") as f:
            f.write(os.urandom(SIZE))

        t_nginx, nginx_whole = nginx_run(net, a, hosts, tmp, share)

        sender_log = TextLog()
        sender = Window(TOLVANE, "create", "--chat-port", str(CHAT), "--share-port", str(SHARE), "--no-fs-server",
                        cwd=tmp, prefix=["ip", "netns", "exec", a], on_event=sender_log.note)
        net.procs.append(sender.proc)
        sender.wait_for(lambda e: e.get("event") == "opened")
        members = [Member(net, hosts[i % HOSTS], os.path.join(tmp, "in", f"m{i:02}")) for i in range(RECEIVERS)]
        started = time.monotonic()
        for m in members:
            m.window.wait_for(lambda e: e.get("event") == "opened" and e.get("connected", True), timeout=120)
        t_join = time.monotonic() - started

        os.sync()
        start = time.monotonic()
        sender.type(f"/send {original}")
        finished = []
        for m in members:
            done = m.window.wait_for(lambda e: e.get("event") == "download", timeout=300)
            assert done["ok"] and done["verified"], done
            finished.append(done["path"])
        t_room = time.monotonic() - start
        whole = same_everywhere(original, finished)

        # Texts: one member sends, the sender and the other members receive.
        talker, listeners = members[0], members[1:] + [sender_log]
        texts = [f"text {i:04}" for i in range(TEXTS)]
        start = time.monotonic()
        for t in texts:
            talker.window.type(t)
        deadline = start + 120
        while time.monotonic() < deadline and any(len(m.texts) < TEXTS for m in listeners):
            time.sleep(0.05)
        in_order = sum(1 for m in listeners if m.texts == texts)
        if in_order < len(listeners):
            bad = next(m for m in listeners if m.texts != texts)
            print(f"a member has {len(bad.texts)} texts; first {bad.texts[:3]}", file=sys.stderr)
        last = max((m.last_text_at or deadline) for m in listeners)
        peak = max(m.window.peak_kib() for m in members)
        sender_peak = sender.peak_kib()
        for m in members:
            m.window.stop()
        sender.stop()

        limit = RECEIVERS * SIZE * 8 / (RATE_MBIT * 1e6)
        mib = RECEIVERS * SIZE / (1 << 20)
        print(f"{RECEIVERS} receivers of one {SIZE >> 20} MiB file over one {RATE_MBIT} Mbit/s link "
              f"({mib:.0f} MiB in all); ratio = limit / time (1 = the link's limit)")
        print(f"{'':34}{'time, s':>10}{'MiB/s':>10}{'ratio':>8}{'whole':>8}")
        print(f"{'link limit':34}{limit:10.2f}{mib / limit:10.1f}{1:8.2f}")
        print(f"{'tolvane (/send to last saved)':34}{t_room:10.2f}{mib / t_room:10.1f}{limit / t_room:8.2f}"
              f"{whole:>5}/{RECEIVERS}")
        print(f"{'nginx + curl each':34}{t_nginx:10.2f}{mib / t_nginx:10.1f}{limit / t_nginx:8.2f}"
              f"{nginx_whole:>5}/{RECEIVERS}")
        print(f"tolvane / nginx time: {t_room / t_nginx:.2f} (below 1: Tolvane is faster)")
        print(f"{TEXTS} texts from one member to {len(listeners)} others: last arrived after "
              f"{last - start:.2f} s; {in_order}/{len(listeners)} of them have all, in order")
        print(f"{RECEIVERS} windows joined in {t_join:.1f} s; peak memory: receiver {peak / 1024:.1f} MiB, "
              f"sender {sender_peak / 1024:.1f} MiB")


main()
