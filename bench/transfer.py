"""Driven by transfer.sh inside its own network namespace."""
import filecmp
import os
import statistics
import subprocess
import sys
import tempfile
import time

from benchnet import Net
from tolvane_window import Window

TOLVANE = sys.argv[1]
CHAT, SHARE = 17000, 18001
# The link of the second comparison: a wired LAN's rate unless TRANSFER_LINK_MBIT says
# otherwise (0 skips it).
LINK_MBIT = int(os.environ.get("TRANSFER_LINK_MBIT", 1000))
A_IP, B_IP = "10.98.0.1", "10.98.0.2"


def entry(proc, msg_type):
    return proc.wait_for(lambda e: e.get("event") == "entry" and e["message"]["msgType"] == msg_type)


def timed_get(proc, index, folder, verified=True):
    """Seconds of one download through the terminal front end, and where it was saved."""
    start = time.monotonic()
    proc.type(f"/get {index} {folder}")
    done = proc.wait_for(lambda e: e.get("event") == "download" and e["index"] == index)
    assert done["ok"], done
    assert done["verified"] == verified, f"verified is not {verified}: {done}"
    return time.monotonic() - start, done["path"]


def settle():
    """Write back what earlier phases left dirty, so that no phase pays for another's pages."""
    os.sync()


def curl(args):
    """Seconds and peak resident KiB of one curl run."""
    start = time.monotonic()
    proc = subprocess.Popen(["curl", "-sS", "--fail", *args])
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    assert proc.returncode == 0, f"curl failed with {proc.returncode}"
    return time.monotonic() - start, usage.ru_maxrss


def verify_cost(big, out, make_windows):
    """Medians of the verified and unverified 1 GiB downloads, taking turns three times."""
    receiver, index, plain, plain_index = make_windows()
    verified_runs, plain_runs = [], []
    for _ in range(3):
        for proc, i, runs, verify in ((plain, plain_index, plain_runs, False),
                                      (receiver, index, verified_runs, True)):
            settle()
            seconds, saved = timed_get(proc, i, out, verify)
            assert os.path.getsize(saved) == 1 << 30, "the big file arrived short"
            assert filecmp.cmp(big, saved, shallow=False), "the big file differs"
            os.remove(saved)
            runs.append(seconds)
    print(f"1 GiB verified {['%.2f' % t for t in verified_runs]} s, unverified {['%.2f' % t for t in plain_runs]} s",
          file=sys.stderr)
    return statistics.median(verified_runs), statistics.median(plain_runs)


def over_link(tmp, big, out):
    """The same comparison between two hosts joined by a veth link shaped to LINK_MBIT: where
    the network, not this machine's two cores, sets the pace, as on a LAN."""
    with Net("xfer") as net:
        a, b = net.ns("a"), net.ns("b")
        net.veth(a, "veth0", b, "veth0")
        net.host(a, "veth0", f"{A_IP}/24")
        net.host(b, "veth0", f"{B_IP}/24")
        net.shape(a, "veth0", LINK_MBIT)
        ports = ["--chat-port", str(CHAT), "--share-port", str(SHARE), "--no-fs-server"]
        sender = Window(TOLVANE, "create", *ports, cwd=tmp, prefix=["ip", "netns", "exec", a])
        net.procs.append(sender.proc)
        sender.wait_for(lambda e: e.get("event") == "opened")

        def windows():
            made = []
            for share, env in ((SHARE, os.environ), (SHARE + 1, {**os.environ, "TOLVANE_DIGEST": "off"})):
                proc = Window(TOLVANE, "join", f"http://{A_IP}:{CHAT}", "--share-port", str(share), "--no-fs-server",
                              cwd=tmp, env=env, prefix=["ip", "netns", "exec", b])
                net.procs.append(proc.proc)
                proc.wait_for(lambda e: e.get("event") == "opened")
                made.append(proc)
            sender.type(f"/send {big}")
            shared = entry(made[0], "file")
            # The sender hashes the file once, here, so that no timed run pays for it.
            url = shared["message"]["url"] + shared["message"]["filePath"] + "?download=true"
            subprocess.run(["ip", "netns", "exec", b, "curl", "-sS", "--fail", "-I", "-o", "/dev/null",
                            "-H", "Want-Repr-Digest: sha-256=1", url], check=True)
            return made[0], shared["index"], made[1], entry(made[1], "file")["index"]

        return verify_cost(big, out, windows)


def main():
    with tempfile.TemporaryDirectory(dir="/var/tmp") as tmp:
        big = os.path.join(tmp, "big.bin")
        with open(big, "wb") as f:
            block = os.urandom(1 << 20)
            for _ in range(1024):
                f.write(block)
        small = os.path.join(tmp, "small")
        os.makedirs(small)
        for i in range(2000):
            with open(os.path.join(small, f"f{i:04}.txt"), "wb") as f:
                f.write(os.urandom(4096))

        ports = ["--chat-port", str(CHAT), "--share-port", str(SHARE), "--no-fs-server"]
        sender = Window(TOLVANE, "create", *ports, cwd=tmp)
        sender.wait_for(lambda e: e.get("event") == "opened")
        receiver = Window(TOLVANE, "join", f"http://127.0.0.1:{CHAT}", *ports, cwd=tmp)
        receiver.wait_for(lambda e: e.get("event") == "opened")

        sender.type(f"/send {big}")
        file_entry = entry(receiver, "file")
        url = file_entry["message"]["url"] + file_entry["message"]["filePath"] + "?download=true"
        sender.type(f"/send {small}")
        dir_entry = entry(receiver, "dir")
        receiver.wait_for(lambda e: e.get("event") == "updated" and e["index"] == dir_entry["index"]
                          and e["message"]["canDownload"])
        # The same receiver, asking for no digest: what verifying costs is the difference.
        plain = Window(TOLVANE, "join", f"http://127.0.0.1:{CHAT}", "--chat-port", str(CHAT), "--share-port",
                       str(SHARE + 1), "--no-fs-server", cwd=tmp, env={**os.environ, "TOLVANE_DIGEST": "off"})
        plain.wait_for(lambda e: e.get("event") == "opened")
        plain_index = entry(plain, "file")["index"]

        out = os.path.join(tmp, "out")
        os.makedirs(os.path.join(out, "tolvane"))
        os.makedirs(os.path.join(out, "curl", "small"))
        base = dir_entry["message"]["urlPrifix"]
        config = os.path.join(tmp, "curl.cfg")
        with open(config, "w") as f:
            for i in range(2000):
                f.write(f'url = "{base}{small}/f{i:04}.txt?download=true"\n'
                        f'output = "{out}/curl/small/f{i:04}.txt"\n')

        # Side by side, curl first in each pair; every phase starts with clean page cache
        # and the big copies are removed once timed.
        rest = receiver.peak_kib()
        settle()
        c_big, curl_peak_big = curl(["-o", os.path.join(out, "curl", "big.bin"), url])
        os.remove(os.path.join(out, "curl", "big.bin"))
        # The sender's first SHA-256 of the file (a HEAD asking for its digest) against
        # reading it with sha256sum; the download below then finds the digest kept.
        settle()
        started = time.monotonic()
        subprocess.run(["sha256sum", big], check=True, stdout=subprocess.DEVNULL)
        t_sum = time.monotonic() - started
        settle()
        started = time.monotonic()
        head = subprocess.run(["curl", "-sS", "--fail", "-I", "-H", "Want-Repr-Digest: sha-256=1", url],
                              check=True, capture_output=True, text=True).stdout
        t_digest = time.monotonic() - started
        assert "repr-digest: sha-256=" in head.lower(), "the sender offered no digest"
        # Verified and unverified take turns, three times each; the medians are compared,
        # so that a burst of other work on the machine cannot fall on one side only.
        t_big, t_plain = verify_cost(big, os.path.join(out, "tolvane"),
                                     lambda: (receiver, file_entry["index"], plain, plain_index))
        settle()
        c_dir, curl_peak_dir = curl(["-K", config])
        settle()
        t_dir, _ = timed_get(receiver, dir_entry["index"], os.path.join(out, "tolvane"))
        peak = receiver.peak_kib()
        curl_peak = max(curl_peak_big, curl_peak_dir)
        mismatched = [name for name in sorted(os.listdir(small))
                      if not filecmp.cmp(os.path.join(small, name), os.path.join(out, "tolvane", "small", name),
                                         shallow=False)]
        assert not mismatched, f"{len(mismatched)} files differ, first {mismatched[0]}"
        receiver.stop()
        plain.stop()
        sender.stop()
        link = over_link(tmp, big, os.path.join(out, "tolvane")) if LINK_MBIT else None

        gib = 1.0
        print(f"{'':28}{'tolvane':>12}{'curl':>12}{'ratio':>8}")
        # Tolvane hashes what it receives (verified against the sender's digest); curl does not.
        print(f"{'1 GiB file, GiB/s':28}{gib / t_big:12.2f}{gib / c_big:12.2f}{c_big / t_big:8.2f}")
        print(f"{'1 GiB verified/unverified, s':28}{t_big:12.2f}{t_plain:12.2f}{t_big / t_plain:8.2f}"
              "   (right: TOLVANE_DIGEST=off; ratio: cost, aim <= 1.10)")
        if link:
            print(f"{f'  over {LINK_MBIT} Mbit/s, s':28}{link[0]:12.2f}{link[1]:12.2f}{link[0] / link[1]:8.2f}")
        print(f"{'first digest of 1 GiB, s':28}{t_digest:12.2f}{t_sum:12.2f}{t_sum / t_digest:8.2f}"
              "   (right: sha256sum)")
        print(f"{'2000 x 4 KiB, files/s':28}{2000 / t_dir:12.0f}{2000 / c_dir:12.0f}{c_dir / t_dir:8.2f}")
        print(f"{'peak memory, MiB':28}{peak / 1024:12.1f}{curl_peak / 1024:12.1f}")
        print(f"{'  tolvane before downloading':28}{rest / 1024:12.1f}")
        print("ratio > 1: Tolvane is faster")


main()
