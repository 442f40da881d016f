"""Two hosts in network namespaces share a window: one runs `tolvane create`, the other
`tolvane join`, both driven through --json and standard input."""
import filecmp
import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from wsclient import WsClient  # noqa: E402

TOLVANE = os.environ["TOLVANE_BIN"]
NETNS = os.path.join(os.path.dirname(__file__), "..", "..", "..", "scripts", "netns-pair.sh")
HOST_A, HOST_B = f"tvwa{os.getpid()}", f"tvwb{os.getpid()}"
ADDR_A, ADDR_B = "10.77.0.1", "10.77.0.2"
MIB = 1024 * 1024
# The broken and the stalled downloads: 2 GiB, as large as a video a phone takes.
BIG_SIZE = 2048 * MIB


class Tolvane:
    """One tolvane process in a namespace, its JSON lines collected as they come."""

    def __init__(self, netns, *args, cwd=None):
        self.proc = subprocess.Popen(
            ["ip", "netns", "exec", netns, TOLVANE, "--log-level", "warning", *args, "--json"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=cwd, text=True)
        self.events = []
        self.queue = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            try:
                self.queue.put(json.loads(line))
            except json.JSONDecodeError:
                pass

    def wait_for(self, predicate, timeout=20, what="event"):
        for event in self.events:
            if predicate(event):
                return event
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                event = self.queue.get(timeout=0.1)
            except queue.Empty:
                continue
            self.events.append(event)
            if predicate(event):
                return event
        raise AssertionError(f"no {what} within {timeout}s; saw {self.events[-8:]}")

    def entry(self, msg_type, **fields):
        def matches(e):
            if e.get("event") != "entry" or e["message"].get("msgType") != msg_type:
                return False
            return all(e["message"].get(k) == v for k, v in fields.items())
        return self.wait_for(matches, what=f"{msg_type} entry {fields}")

    def type(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.type("/quit")
                self.proc.wait(timeout=10)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.proc.terminate()
                self.proc.wait(timeout=10)
        self.proc.stdin.close()
        self.proc.stdout.close()


class BodyCounter:
    """Counts what the receiving host takes in from the sender's file server (port 8001),
    with nftables in its namespace. The counter sees each IP packet once as it arrives
    (a coalesced one with a single header), so its bytes less 52 per packet (IP header
    and TCP header with timestamps) are the TCP payload: the response heads and bodies.
    Packets dropped by stall() are refused before they reach the counter."""

    TABLE = "tvcount"

    def __init__(self, netns, peer):
        self.netns, self.peer = netns, peer
        self.nft(f"add table inet {self.TABLE}")
        self.nft(f"add chain inet {self.TABLE} stall {{ type filter hook input priority -10 ; }}")
        self.nft(f"add chain inet {self.TABLE} count {{ type filter hook input priority 0 ; }}")
        self.nft(f"add rule inet {self.TABLE} count ip saddr {peer} tcp sport 8001 counter")

    def nft(self, command):
        return subprocess.run(["ip", "netns", "exec", self.netns, "nft", *command.split()], check=True,
                              capture_output=True, text=True).stdout

    def payload(self, what=""):
        listed = json.loads(self.nft(f"-j list chain inet {self.TABLE} count"))
        counter = next(item["rule"]["expr"][-1]["counter"] for item in listed["nftables"] if "rule" in item)
        payload = counter["bytes"] - 52 * counter["packets"]
        print(f"\n  {what}: {payload} bytes of TCP payload from port 8001 in {counter['packets']} packets",
              file=sys.stderr)
        return payload

    def stall(self, on):
        """Silently drops everything the file server sends, as a link that went dead would."""
        if on:
            self.nft(f"add rule inet {self.TABLE} stall ip saddr {self.peer} tcp sport 8001 drop")
        else:
            self.nft(f"flush chain inet {self.TABLE} stall")

    def close(self):
        subprocess.run(["ip", "netns", "exec", self.netns, "nft", "delete", "table", "inet", self.TABLE])


def sparse_file(path, size):
    """Mostly sparse, with a random block every 32 MiB, so a splice at a wrong offset would show."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.truncate(size)
        for offset in range(0, size, 32 * 1024 * 1024):
            f.seek(offset)
            f.write(os.urandom(64 * 1024))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class TwoHosts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run(["bash", NETNS, "create", HOST_A, ADDR_A, HOST_B, ADDR_B], check=True)
        cls.tmp = tempfile.TemporaryDirectory()
        cls.shared = os.path.join(cls.tmp.name, "shared")
        cls.creator = Tolvane(HOST_A, "create", "--no-fs-server", cwd=cls.tmp.name)
        cls.creator.wait_for(lambda e: e.get("event") == "opened" and e["connected"], what="creator open")
        cls.joiner = Tolvane(HOST_B, "join", f"http://{ADDR_A}:7000", "--no-fs-server", cwd=cls.tmp.name)
        cls.joiner.wait_for(lambda e: e.get("event") == "opened" and e["connected"], what="joiner open")

    @classmethod
    def tearDownClass(cls):
        for proc in (cls.joiner, cls.creator):
            proc.stop()
        subprocess.run(["bash", NETNS, "delete", HOST_A, HOST_B])
        cls.tmp.cleanup()

    def folder(self, name):
        path = os.path.join(self.tmp.name, name)
        os.makedirs(path, exist_ok=True)
        return path

    def download(self, proc, index, folder):
        proc.type(f"/get {index} {folder}")
        done = proc.wait_for(lambda e: e.get("event") == "download" and e["index"] == index, timeout=60,
                             what=f"download of {index}")
        self.assertTrue(done["ok"], done)
        progress = [e["progress"] for e in proc.events if e.get("event") == "progress" and e["index"] == index]
        self.assertEqual(progress[-1], 1.0)
        return done["path"]

    def test_1_creator_shows_its_address_and_texts_cross_both_ways(self):
        self.creator.entry("qr", content=f"http://{ADDR_A}:7000")
        self.joiner.entry("text", content=f"已加入http://{ADDR_A}:7000")
        self.creator.type("hello from A")
        self.joiner.entry("text", content="hello from A")
        self.joiner.type("你好 from B")
        got = self.creator.entry("text", content="你好 from B")
        self.assertFalse(got["sendByUser"])

    def test_2_late_joiner_gets_the_history(self):
        self.creator.type("before the late joiner")
        self.joiner.entry("text", content="before the late joiner")
        late = Tolvane(HOST_B, "join", f"http://{ADDR_A}:7000", "--no-fs-server")
        try:
            late.entry("text", content="before the late joiner")
            late.entry("tip", content="以上是历史消息")
        finally:
            late.stop()

    def test_3_file_downloads_identical_under_a_free_name_and_again_when_asked(self):
        content = os.urandom(3 * 1024 * 1024 + 17)
        write(os.path.join(self.shared, "big file.bin"), content)
        self.creator.type(f'/send "{os.path.join(self.shared, "big file.bin")}"')
        entry = self.joiner.entry("file", fileName="big file.bin")
        self.assertEqual(entry["message"]["url"], f"http://{ADDR_A}:8001")
        target = self.folder("downloads-file")
        write(os.path.join(target, "big file.bin"), b"already here")
        saved = self.download(self.joiner, entry["index"], target)
        self.assertEqual(saved, os.path.join(target, "big file1.bin"))
        with open(saved, "rb") as f:
            self.assertEqual(f.read(), content)
        self.assertTrue(any(e.get("event") == "download" and e["index"] == entry["index"] and e["verified"] is True
                            for e in self.joiner.events))
        # Nothing runs once it is done: pressed again, it saves another copy under a free name.
        self.joiner.type(f"/get {entry['index']} {target}")
        again = self.joiner.wait_for(lambda e: e.get("event") == "download" and e["index"] == entry["index"]
                                     and e["path"] != saved, timeout=60, what="second download")
        self.assertTrue(again["ok"], again)
        self.assertEqual(again["path"], os.path.join(target, "big file2.bin"))
        with open(again["path"], "rb") as f:
            self.assertEqual(f.read(), content)

    def test_4_directory_with_sub_folder_downloads_identical(self):
        root = os.path.join(self.shared, "photos")
        write(os.path.join(root, "a.txt"), b"alpha" * 1000)
        write(os.path.join(root, "2021", "b c.jpg"), os.urandom(200000))
        write(os.path.join(root, "2021", "deep", "d#1.txt"), b"delta")
        self.creator.type(f"/send {root}")
        entry = self.joiner.entry("dir", dirName="photos")
        index = entry["index"]
        self.joiner.wait_for(lambda e: e.get("event") == "updated" and e["index"] == index
                             and e["message"]["canDownload"], what="directory complete")
        target = self.folder("downloads-dir")
        saved = self.download(self.joiner, index, target)
        self.assertEqual(saved, os.path.join(target, "photos"))
        comparison = filecmp.dircmp(root, saved)
        self.assertEqual(comparison.left_only + comparison.right_only + comparison.diff_files, [])
        for sub in ("2021", os.path.join("2021", "deep")):
            c = filecmp.dircmp(os.path.join(root, sub), os.path.join(saved, sub))
            self.assertEqual(c.left_only + c.right_only, [])
            _, mismatch, errors = filecmp.cmpfiles(os.path.join(root, sub), os.path.join(saved, sub),
                                                   c.common_files, shallow=False)
            self.assertEqual(mismatch + errors, [])

    def test_5_hostile_directory_part_stays_inside_the_target(self):
        # A peer speaking the chat protocol directly announces a part that climbs out.
        legit = os.path.join(self.shared, "legit.txt")
        write(legit, b"fine")
        self.creator.type(f"/send {legit}")
        self.joiner.entry("file", fileName="legit.txt")
        peer = subprocess.Popen(
            ["ip", "netns", "exec", HOST_B, sys.executable, "-c", f"""
import sys; sys.path.insert(0, {os.path.dirname(__file__)!r})
from wsclient import WsClient
import json, time
ws = WsClient({ADDR_A!r}, 7000)
base = "http://{ADDR_A}:8001"
ws.send(json.dumps({{"msgType": "dir", "dirName": "evil", "fullSize": 0, "urlPrifix": base}}))
for path in ["/evil/../../../escaped.txt", {legit!r}]:
    ws.send(json.dumps({{"msgType": "dirPart", "path": path, "partOf": "evil", "size": 4}}))
ws.send(json.dumps({{"msgType": "dirPart", "stat": "complete", "partOf": "evil"}}))
time.sleep(0.5)
ws.close()
"""])
        self.assertEqual(peer.wait(timeout=20), 0)
        entry = self.joiner.entry("dir", dirName="evil")
        index = entry["index"]
        self.joiner.wait_for(lambda e: e.get("event") == "updated" and e["index"] == index
                             and e["message"]["canDownload"], what="evil complete")
        target = self.folder("downloads-evil")
        saved = self.download(self.joiner, index, target)
        skipped = self.joiner.wait_for(lambda e: e.get("event") == "skipped" and e["index"] == index)
        self.assertEqual(skipped["path"], "/evil/../../../escaped.txt")
        self.assertFalse(os.path.exists(os.path.join(self.tmp.name, "escaped.txt")))
        self.assertFalse(os.path.exists(os.path.join(target, "escaped.txt")))
        with open(os.path.join(saved, legit.lstrip("/")), "rb") as f:
            self.assertEqual(f.read(), b"fine")

    def test_6_closing_the_window_mid_download_leaves_no_partial_file(self):
        big = os.path.join(self.shared, "huge.bin")
        with open(big, "wb") as f:
            f.truncate(4 * 1024 * 1024 * 1024)
        self.creator.type(f"/send {big}")
        leaver = Tolvane(HOST_B, "join", f"http://{ADDR_A}:7000", "--no-fs-server")
        try:
            entry = leaver.entry("file", fileName="huge.bin")
            target = self.folder("downloads-closed")
            leaver.type(f"/get {entry['index']} {target}")
            # The first bytes may wait up to the server's digest wait (10 s) on a busy machine.
            leaver.wait_for(lambda e: e.get("event") == "progress" and 0 < e["progress"] < 1, timeout=60,
                            what="progress")
            leaver.type("/quit")
            self.assertEqual(leaver.proc.wait(timeout=20), 0)
        finally:
            leaver.stop()
        self.assertEqual(os.listdir(target), [])

    def start_big_download(self, name, size):
        """Offers a sparse file of size and starts its download; returns the source, the
        entry's index, the target folder and a counter of what the receiver takes in."""
        big = os.path.join(self.shared, name)
        sparse_file(big, size)
        self.creator.type(f"/send {big}")
        index = self.joiner.entry("file", fileName=name)["index"]
        target = self.folder("downloads-" + name)
        counter = BodyCounter(HOST_B, ADDR_A)
        self.addCleanup(counter.close)
        self.joiner.type(f"/get {index} {target}")
        self.joiner.wait_for(lambda e: e.get("event") == "progress" and e["index"] == index and e["received"] > 0,
                             timeout=60, what="first bytes")
        return big, index, target, counter

    def reset_for_5s(self, index, during=None):
        """Resets the connection and keeps the sender unreachable for 5 s."""
        blocked = ["ip", "netns", "exec", HOST_B, "ip", "route", "add", "unreachable", f"{ADDR_A}/32"]
        subprocess.run(blocked, check=True)
        try:
            subprocess.run(["ip", "netns", "exec", HOST_B, "ss", "-K", "dst", ADDR_A, "dport", "=", ":8001"],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            cut = self.joiner.wait_for(lambda e: e.get("event") in ("interrupted", "download") and e["index"] == index,
                                       what="interruption")
            if during:
                during(cut)
            time.sleep(5)
        finally:
            subprocess.run(["ip", "netns", "exec", HOST_B, "ip", "route", "del", "unreachable", f"{ADDR_A}/32"])

    def finished_whole(self, index, source, target, name):
        done = self.joiner.wait_for(lambda e: e.get("event") == "download" and e["index"] == index, timeout=120,
                                    what="the resumed download")
        self.assertTrue(done["ok"], done)
        self.assertTrue(done["verified"], done)
        self.assertGreaterEqual(done["attempts"], 2)
        self.assertEqual(done["path"], os.path.join(target, name))
        self.assertTrue(filecmp.cmp(source, done["path"], shallow=False))
        self.assertEqual(os.listdir(target), [name])
        os.remove(done["path"])
        os.remove(source)
        return done

    def assert_fetched_once(self, done, counter, size, what):
        """Resumed where it stopped: the bodies the receiver read over all attempts hold at
        most 1 MiB more than the file. The link's own count is a check that cannot be
        fooled by the program, looser by what a broken connection loses with it (its
        kernel receive queue and the sender's bytes in flight, a few MiB at most)."""
        print(f"\n  {what}: {done['bodyBytes']} body bytes read for {size}", file=sys.stderr)
        self.assertLessEqual(done["bodyBytes"], size + MIB, what)
        self.assertGreaterEqual(done["bodyBytes"], size, what)
        self.assertLessEqual(counter.payload(what), size + 16 * MIB, what)

    def test_7_a_download_broken_midway_finishes_by_itself(self):
        size = BIG_SIZE
        big, index, target, counter = self.start_big_download("broken.bin", size)

        def cut_short(cut):
            self.assertEqual(cut["event"], "interrupted", "the download ended before it could be broken")
            self.assertGreater(cut["received"], 0)
            self.assertFalse(os.path.exists(os.path.join(target, "broken.bin")))

        self.reset_for_5s(index, cut_short)
        done = self.finished_whole(index, big, target, "broken.bin")
        self.assert_fetched_once(done, counter, size, "broken")

    def test_9_a_download_stalled_past_the_time_out_finishes_by_itself(self):
        size = BIG_SIZE
        big, index, target, counter = self.start_big_download("stalled.bin", size)
        # The link goes dead without a word: nothing the sender sends arrives, no reset
        # either, until the receiver gives the connection up as stalled.
        counter.stall(True)
        try:
            cut = self.joiner.wait_for(lambda e: e.get("event") in ("interrupted", "download") and e["index"] == index,
                                       timeout=60, what="the stall time-out")
            self.assertEqual(cut["event"], "interrupted", "the download ended before it could be stalled")
            self.assertIn("no data from", cut["error"])
            self.assertFalse(os.path.exists(os.path.join(target, "stalled.bin")))
        finally:
            counter.stall(False)
        done = self.finished_whole(index, big, target, "stalled.bin")
        self.assert_fetched_once(done, counter, size, "stalled")

    def test_10_a_file_changed_during_the_outage_is_fetched_whole(self):
        size = 1024 * MIB
        big, index, target, _ = self.start_big_download("changed.bin", size)

        kept = []

        def change(cut):
            self.assertEqual(cut["event"], "interrupted", "the download ended before it could be broken")
            kept.append(cut["received"])
            # Same size, other bytes at its start, and a later time: the part kept is stale.
            with open(big, "r+b") as f:
                f.write(os.urandom(1024 * 1024))
            stamp = os.stat(big).st_mtime + 5
            os.utime(big, (stamp, stamp))

        self.reset_for_5s(index, change)
        done = self.finished_whole(index, big, target, "changed.bin")
        # What arrived before the outage was dropped and the new version read whole.
        self.assertGreaterEqual(done["bodyBytes"], kept[0] + size)

    def test_8_a_folder_broken_midway_resumes_where_it_stopped(self):
        # 500 files of 2 MiB, mostly sparse with a random block each.
        root = os.path.join(self.shared, "album")
        for i in range(500):
            path = os.path.join(root, f"sub{i % 5}", f"photo {i}.bin")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.truncate(2 * 1024 * 1024)
                f.seek((i * 4096) % (2 * 1024 * 1024 - 4096))
                f.write(os.urandom(4096))
        self.creator.type(f"/send {root}")
        index = self.joiner.entry("dir", dirName="album")["index"]
        self.joiner.wait_for(lambda e: e.get("event") == "updated" and e["index"] == index
                             and e["message"]["canDownload"], timeout=60, what="folder complete")
        target = self.folder("downloads-album")
        counter = BodyCounter(HOST_B, ADDR_A)
        self.addCleanup(counter.close)
        self.joiner.type(f"/get {index} {target}")
        self.joiner.wait_for(lambda e: e.get("event") == "progress" and e["index"] == index and e["received"] > 0,
                             timeout=60, what="first bytes")
        subprocess.run(["ip", "netns", "exec", HOST_B, "ip", "route", "add", "unreachable", f"{ADDR_A}/32"],
                       check=True)
        try:
            subprocess.run(["ip", "netns", "exec", HOST_B, "ss", "-K", "dst", ADDR_A, "dport", "=", ":8001"],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.joiner.wait_for(lambda e: e.get("event") in ("interrupted", "download") and e["index"] == index,
                                 what="interruption")
            time.sleep(5)
        finally:
            subprocess.run(["ip", "netns", "exec", HOST_B, "ip", "route", "del", "unreachable", f"{ADDR_A}/32"])
        done = self.joiner.wait_for(lambda e: e.get("event") == "download" and e["index"] == index, timeout=120,
                                    what="the resumed folder")
        self.assertTrue(done["ok"], done)
        saved = os.path.join(target, "album")
        for sub in (f"sub{i}" for i in range(5)):
            c = filecmp.dircmp(os.path.join(root, sub), os.path.join(saved, sub))
            self.assertEqual(c.left_only + c.right_only, [], sub)
            _, mismatch, errors = filecmp.cmpfiles(os.path.join(root, sub), os.path.join(saved, sub),
                                                   c.common_files, shallow=False)
            self.assertEqual(mismatch + errors, [], sub)
        # Nothing half-written stays behind.
        leftovers = [name for _, _, names in os.walk(saved) for name in names if name.startswith(".")]
        self.assertEqual(leftovers, [])
        # Files already saved are not fetched again, nor the part that arrived of the one cut.
        self.assert_fetched_once(done, counter, 500 * 2 * MIB, "500 files")


if __name__ == "__main__":
    unittest.main(verbosity=2)
