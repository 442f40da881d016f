"""Driven by link.sh: folders from A to B over one shaped veth link."""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import time

from benchnet import Net, sh
from tolvane_window import Window

TOLVANE = sys.argv[1]
RATES = [int(r) for r in os.environ.get("LINK_RATES", "100,1000").split(",")]
FOLDERS = {"small": (int(os.environ.get("LINK_SMALL", 2000)), 4 << 10), "large": (int(os.environ.get("LINK_LARGE", 200)), 5 << 20)}
CHAT, SHARE, FS = 17000, 18001, 18000
A_IP, B_IP = "10.79.0.1", "10.79.0.2"


def make_folders(tmp):
    for name, (count, size) in FOLDERS.items():
        folder = os.path.join(tmp, name)
        os.makedirs(folder)
        block = os.urandom(size)
        for i in range(count):
            with open(os.path.join(folder, f"f{i:04}.bin"), "wb") as f:
                # Each file its own bytes: a file sent in place of another is caught.
                f.write(i.to_bytes(4, "big") + block[4:])


def same_folder(original, copy):
    names = sorted(os.listdir(original))
    return sum(1 for n in names if os.path.exists(os.path.join(copy, n))
               and filecmp.cmp(os.path.join(original, n), os.path.join(copy, n), shallow=False))


def cpu_seconds(pid):
    """User and system time a process has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def sent_bytes(ns):
    """What A's end of the link has sent so far, frames with their headers."""
    out = subprocess.run(["ip", "netns", "exec", ns, "cat", "/sys/class/net/veth0/statistics/tx_bytes"],
                         check=True, capture_output=True, text=True).stdout
    return int(out)


def note(text):
    print(f"link: {text}", file=sys.stderr, flush=True)


def timed(net, ns, args, cwd, wire):
    """Seconds a client took; wire[0] counts what the sender's side sent meanwhile."""
    os.sync()
    before = sent_bytes(wire[1])
    start = time.monotonic()
    proc = net.run(ns, args, cwd=cwd)
    proc.wait(timeout=600)
    assert proc.returncode == 0, f"{args[0]} failed with {proc.returncode}"
    elapsed = time.monotonic() - start
    wire[0] = sent_bytes(wire[1]) - before
    return elapsed


def main():
    with tempfile.TemporaryDirectory(dir="/var/tmp") as tmp, Net("link") as net:
        os.chmod(tmp, 0o755)
        a, b = net.ns("a"), net.ns("b")
        net.veth(a, "veth0", b, "veth0")
        net.host(a, "veth0", f"{A_IP}/24")
        net.host(b, "veth0", f"{B_IP}/24")
        src = os.path.join(tmp, "src")
        make_folders(src)

        ports = ["--chat-port", str(CHAT), "--share-port", str(SHARE), "--fs-port", str(FS)]
        sender = Window(TOLVANE, "create", *ports, cwd=tmp, prefix=["ip", "netns", "exec", a])
        net.procs.append(sender.proc)
        sender.wait_for(lambda e: e.get("event") == "opened")
        receiver = Window(TOLVANE, "join", f"http://{A_IP}:{CHAT}", "--share-port", "0", "--no-fs-server",
                          cwd=tmp, prefix=["ip", "netns", "exec", b])
        net.procs.append(receiver.proc)
        receiver.wait_for(lambda e: e.get("event") == "opened")
        entries = {}
        for name in FOLDERS:
            note(f"sharing {name}")
            sender.type(f"/send {os.path.join(src, name)}")
            # The entry whose end mark arrived: a share that crosses the joiner's history
            # replay shows twice, and only one of the two completes.
            entries[name] = receiver.wait_for(
                lambda e: e.get("event") in ("entry", "updated") and e["message"].get("dirName") == name
                and e["message"].get("canDownload"))

        out = os.path.join(tmp, "out")
        rows = []
        for turn, rate in enumerate(RATES):
            if turn:
                sh("tc", "-n", a, "qdisc", "del", "dev", "veth0", "root")
            net.shape(a, "veth0", rate)
            for name, (count, size) in FOLDERS.items():
                original = os.path.join(src, name)
                limit = count * size * 8 / (rate * 1e6)
                base = entries[name]["message"]["urlPrifix"]
                figures = {}
                note(f"{name} at {rate} Mbit/s")
                # curl: one process, one connection reused, one request at a time.
                os.makedirs(os.path.join(out, "curl"))
                config = os.path.join(tmp, "curl.cfg")
                with open(config, "w") as f:
                    for i in range(count):
                        f.write(f'url = "{base}{original}/f{i:04}.bin?download=true"\n'
                                f'output = "{out}/curl/f{i:04}.bin"\n')
                wire = [0, a]
                figures["curl"] = timed(net, b, ["curl", "-sS", "--fail", "-K", config], out, wire), \
                    same_folder(original, os.path.join(out, "curl"))
                sent = {"curl": wire[0]}
                # wget -r over the file-system server's listing of the folder.
                os.makedirs(os.path.join(out, "wget"))
                figures["wget -r"] = timed(net, b, ["wget", "-q", "-r", "-l", "1", "-np", "-nd", "-e", "robots=off",
                                                    "-R", "*=*", f"http://{A_IP}:{FS}{original}/"],
                                           os.path.join(out, "wget"), wire), \
                    same_folder(original, os.path.join(out, "wget"))
                sent["wget -r"] = wire[0]
                # Tolvane: the receiver's folder download, /get to its end.
                os.makedirs(os.path.join(out, "tolvane"))
                os.sync()
                cpu = cpu_seconds(receiver.proc.pid), cpu_seconds(sender.proc.pid)
                before = sent_bytes(a)
                start = time.monotonic()
                receiver.type(f"/get {entries[name]['index']} {out}/tolvane")
                done = receiver.wait_for(lambda e: e.get("event") == "download"
                                         and e["index"] == entries[name]["index"], timeout=600)
                assert done["ok"] and done["verified"], done
                figures["tolvane"] = time.monotonic() - start, same_folder(original, done["path"])
                figures["cpu"] = cpu_seconds(receiver.proc.pid) - cpu[0], cpu_seconds(sender.proc.pid) - cpu[1]
                sent["tolvane"] = sent_bytes(a) - before
                figures["wire"] = {k: v * 8 / (rate * 1e6) for k, v in sent.items()}
                shutil.rmtree(out)
                rows.append((rate, name, count, size, limit, figures))
        receiver.stop()
        sender.stop()

    print("folders from A to B over one shaped veth link; ratio = link limit / time (1 = the limit)")
    print(f"{'':32}{'limit s':>9}{'tolvane':>9}{'ratio':>7}{'curl -K':>9}{'ratio':>7}{'wget -r':>9}{'ratio':>7}"
          f"{'tolvane/curl':>14}{'tolvane/wget':>14}")
    for rate, name, count, size, limit, fig in rows:
        label = f"{count} x {size >> 10} KiB, {rate} Mbit/s" if size < 1 << 20 else \
            f"{count} x {size >> 20} MiB, {rate} Mbit/s"
        t, c, w = fig["tolvane"][0], fig["curl"][0], fig["wget -r"][0]
        print(f"{label:32}{limit:9.2f}{t:9.2f}{limit / t:7.2f}{c:9.2f}{limit / c:7.2f}{w:9.2f}{limit / w:7.2f}"
              f"{c / t:14.2f}{w / t:14.2f}")
        wire = fig["wire"]
        print(f"{'':32}sent over the link, in seconds at its rate (heads and frames included): "
              + ", ".join(f"{k} {v:.2f} (time/that {fig[k][0] / v:.2f})" for k, v in wire.items()))
        print(f"{'':32}Tolvane's CPU: receiver {fig['cpu'][0]:.2f} s, sender {fig['cpu'][1]:.2f} s")
        bad = {k: v[1] for k, v in fig.items() if k in wire and v[1] != count}
        if bad:
            print(f"  files arrived whole (of {count}): {bad}")
    print("seconds; tolvane/curl and tolvane/wget above 1: Tolvane is faster")


main()
