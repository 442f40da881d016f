"""Driven by transfer.sh inside its own network namespace."""
import filecmp
import os
import statistics
import subprocess
import sys
import tempfile
import time

from tolvane_window import Window

TOLVANE = sys.argv[1]
CHAT, SHARE = 17000, 18001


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
        verified_runs, plain_runs = [], []
        for _ in range(3):
            for proc, index, runs, verify in ((plain, plain_index, plain_runs, False),
                                              (receiver, file_entry["index"], verified_runs, True)):
                settle()
                seconds, saved = timed_get(proc, index, os.path.join(out, "tolvane"), verify)
                assert os.path.getsize(saved) == 1 << 30, "the big file arrived short"
                assert filecmp.cmp(big, saved, shallow=False), "the big file differs"
                os.remove(saved)
                runs.append(seconds)
        t_big, t_plain = statistics.median(verified_runs), statistics.median(plain_runs)
        print(f"1 GiB verified {['%.2f' % t for t in verified_runs]} s, unverified {['%.2f' % t for t in plain_runs]} s",
              file=sys.stderr)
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

        gib = 1.0
        print(f"{'':28}{'tolvane':>12}{'curl':>12}{'ratio':>8}")
        # Tolvane hashes what it receives (verified against the sender's digest); curl does not.
        print(f"{'1 GiB file, GiB/s':28}{gib / t_big:12.2f}{gib / c_big:12.2f}{c_big / t_big:8.2f}")
        print(f"{'1 GiB verified/unverified, s':28}{t_big:12.2f}{t_plain:12.2f}{t_big / t_plain:8.2f}"
              "   (right: TOLVANE_DIGEST=off; ratio: cost, aim <= 1.10)")
        print(f"{'first digest of 1 GiB, s':28}{t_digest:12.2f}{t_sum:12.2f}{t_sum / t_digest:8.2f}"
              "   (right: sha256sum)")
        print(f"{'2000 x 4 KiB, files/s':28}{2000 / t_dir:12.0f}{2000 / c_dir:12.0f}{c_dir / t_dir:8.2f}")
        print(f"{'peak memory, MiB':28}{peak / 1024:12.1f}{curl_peak / 1024:12.1f}")
        print(f"{'  tolvane before downloading':28}{rest / 1024:12.1f}")
        print("ratio > 1: Tolvane is faster")


main()
