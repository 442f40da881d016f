"""Windows in a real pseudo-terminal, as people use them: two hosts in network
namespaces, `tolvane create` on one and `tolvane join` on the other, typed into."""
import contextlib
import os
import pty
import re
import subprocess
import tempfile
import threading
import time
import unittest

TOLVANE = os.environ["TOLVANE_BIN"]
NETNS = os.path.join(os.path.dirname(__file__), "..", "..", "..", "scripts", "netns-pair.sh")
HOST_A, HOST_B = f"tvta{os.getpid()}", f"tvtb{os.getpid()}"
ADDR_A, ADDR_B = "10.77.0.1", "10.77.0.2"


def language_env(**variables):
    """The environment with only the given locale variables set."""
    env = {k: v for k, v in os.environ.items() if k not in ("LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES")}
    env.update(variables)
    return env


class Terminal:
    """One program on its own pseudo-terminal; everything it shows is collected. It speaks
    Chinese unless another locale is given."""

    def __init__(self, netns, *args, cwd=None, env=None):
        master, slave = pty.openpty()
        self.master = master
        self.proc = subprocess.Popen(["ip", "netns", "exec", netns, TOLVANE, *args], stdin=slave, stdout=slave,
                                     stderr=slave, cwd=cwd, close_fds=True, start_new_session=True,
                                     env=env or language_env(LANG="zh_CN.UTF-8"))
        os.close(slave)
        self.screen = ""
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, args=(master,), daemon=True)
        self.reader.start()

    def _read(self, master):
        # Ends when the program and its children have closed the terminal.
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.screen += data.decode("utf-8", "replace").replace("\r\n", "\n")

    def text(self):
        """The screen as a terminal shows it: a carriage return starts the line over."""
        with self.lock:
            raw = self.screen
        return "\n".join(line.rsplit("\r", 1)[-1].replace("\x1b[K", "") for line in raw.split("\n"))

    def wait_for(self, pattern, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            match = re.search(pattern, self.text(), re.M)
            if match:
                return match
            time.sleep(0.05)
        raise AssertionError(f"no {pattern!r} on the screen:\n{self.text()}")

    def type(self, text):
        os.write(self.master, text.encode())

    def exit_code(self, timeout=10):
        code = self.proc.wait(timeout=timeout)
        # What it printed last is on the screen before its exit code counts.
        self.reader.join(timeout=5)
        return code

    def close(self):
        if self.master is None:
            return
        if self.proc.poll() is None:
            self.type("/quit\r")
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.reader.join(timeout=5)
        os.close(self.master)
        self.master = None


class TerminalWindows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run(["bash", NETNS, "create", HOST_A, ADDR_A, HOST_B, ADDR_B], check=True)
        cls.tmp = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["bash", NETNS, "delete", HOST_A, HOST_B])
        cls.tmp.cleanup()

    def start(self, netns, *args, env=None):
        terminal = Terminal(netns, *args, "--no-fs-server", cwd=self.tmp.name, env=env)
        self.addCleanup(terminal.close)
        return terminal

    # A window that cannot be reached ends at once with the reason and exit code 1; an
    # address that is none is refused as a bad argument.
    def test_join_nowhere_fails_with_exit_code_1(self):
        for url in (f"http://{ADDR_A}:7999", "notaurl"):
            started = time.monotonic()
            member = self.start(HOST_B, "join", url)
            self.assertEqual(member.exit_code(), 1, member.text())
            self.assertLess(time.monotonic() - started, 6)
            self.assertRegex(member.text(), r"(?m)^\[0\] 加入失败!$")
            self.assertRegex(member.text(), r"(?m)^\[!\] 无法加入窗口：cannot join ")
        member = self.start(HOST_B, "join", "ftp://example")
        self.assertEqual(member.exit_code(), 2, member.text())
        self.assertIn("tolvane join: only http:// addresses are supported", member.text())

    # Typed lines travel whole and split like a shell's; blank lines send nothing; no log
    # lines interleave with the conversation.
    def test_typing_in_a_window(self):
        host = self.start(HOST_A, "create")
        host.wait_for(r"^\[\d+\] http://10\.77\.0\.1:7000$")
        member = self.start(HOST_B, "join", f"{ADDR_A}:7000")
        member.wait_for(rf"^\[0\] 已加入http://{ADDR_A}:7000$")

        member.type("   \r\r")
        long_line = "x" * 6000
        member.type(long_line + "\r")
        host.wait_for(r"^\[\d+\] x{6000}$")
        member.type("hello there\r")
        host.wait_for(r"^\[\d+\] hello there$")

        shared = os.path.join(self.tmp.name, "a b's.txt")
        with open(shared, "w") as f:
            f.write("content")
        member.type(f"/send '{self.tmp.name}/a b'\\''s.txt'\r")
        entry = host.wait_for(r'^\[(\d+)\] 文件“a b\'s\.txt” 7B').group(1)
        # The download is checked against the sender's digest, and says so.
        target = tempfile.mkdtemp(dir=self.tmp.name)
        host.type(f"/get {entry} {target}\r")
        host.wait_for(rf"^\[{entry}\] 已保存到{re.escape(target)}/a b's\.txt（已校验）$")
        with open(os.path.join(target, "a b's.txt")) as f:
            self.assertEqual(f.read(), "content")
        member.type("/send $(touch /tmp/never)\r")
        member.wait_for(r"^\[!\] /send: 参数中的命令不会被执行$")
        self.assertFalse(os.path.exists("/tmp/never"))

        # Only the two texts arrived: the blank lines were no messages.
        texts = re.findall(r"(?m)^\[\d+\] (x{6000}|hello there)$", host.text())
        self.assertEqual(texts, [long_line, "hello there"])
        for screen in (host.text(), member.text()):
            self.assertNotIn("tolvane.", screen)

    # The host going away is told at once; a text typed meanwhile waits and goes out when
    # the window is back.
    def test_a_lost_host_is_told_and_texts_wait(self):
        host = self.start(HOST_A, "create", "--chat-port", "7100")
        host.wait_for(r"^\[\d+\] http://10\.77\.0\.1:7100$")
        member = self.start(HOST_B, "join", f"http://{ADDR_A}:7100")
        member.wait_for(r"^\[0\] 已加入")
        host.close()
        member.wait_for(r"^\[!\] 窗口已被创建者关闭，正在重新连接…$", timeout=15)
        member.type("are you there\r")
        entry = member.wait_for(r"^\[(\d+)\] 我：are you there  （等待连接）$").group(1)

        again = self.start(HOST_A, "create", "--chat-port", "7100")
        again.wait_for(r"^\[\d+\] are you there$", timeout=20)
        member.wait_for(rf"^\[{entry}\] 已发送$")
        member.wait_for(r"^\[\*\] 已重新连接$")

    # A peer's text cannot drive the terminal: escape sequences show as escapes.
    def test_escape_sequences_from_peers_are_shown_not_obeyed(self):
        host = self.start(HOST_A, "create", "--chat-port", "7300")
        host.wait_for(r"^\[\d+\] http://10\.77\.0\.1:7300$")
        peer = subprocess.Popen(["ip", "netns", "exec", HOST_B, TOLVANE, "--log-level", "error", "join",
                                 f"http://{ADDR_A}:7300", "--no-fs-server", "--json"],
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(peer.wait)
        self.addCleanup(peer.terminate)
        time.sleep(1)
        peer.stdin.write(b"title \x1b]0;pwned\x07 clip \x1b]52;c;ZXZpbA==\x07 end\n")
        peer.stdin.flush()
        host.wait_for(r"^\[\d+\] title \\x1b\]0;pwned\\x07 clip \\x1b\]52;c;ZXZpbA==\\x07 end$")
        with host.lock:
            self.assertNotIn("\x1b]", host.screen)
        peer.stdin.close()

    # The terminal speaks the system's language: the texts as written for a Chinese
    # locale, English for any other; the history's closing tip from the relay is
    # recognised and translated too.
    LANGUAGES = [
        ("zh_CN", {"LANG": "zh_CN.UTF-8"}, {
            "hint": "输入文字后按回车发送。/send 路径...，/get N [文件夹]，/get all [文件夹]，/quit",
            "created": "当前窗口可通过以下url加入，也可以使用浏览器直接打开以下url，只有同局域网下的设备能打开喔~",
            "joined": f"已加入http://{ADDR_A}:7400",
            "tip": "-- 以上是历史消息 --",
            "file": "文件“tiny.txt” 1Byte  （输入 /get N [文件夹] 下载）",
            "no entry": "[!] 没有第99条",
            "unknown": "[!] 未知命令/nosuch（输入 /help 查看帮助）",
            "missing": "[!] 没有这个文件或文件夹：/nowhere/at/all",
        }),
        ("en_US", {"LANG": "en_US.UTF-8"}, {
            "hint": "Type a text and press Enter to send it. /send PATH..., /get N [DIR], /get all [DIR], /quit",
            "created": "Others join this window at the URL below, or open it in a browser; "
                       "only devices on the same local network can reach it.",
            "joined": f"Joined http://{ADDR_A}:7400",
            "tip": "-- Earlier messages are above --",
            "file": 'file "tiny.txt" 1Byte  (/get N [DIR] to download)',
            "no entry": "[!] no entry 99",
            "unknown": "[!] unknown command /nosuch (try /help)",
            "missing": "[!] no such file or folder: /nowhere/at/all",
        }),
        # LANGUAGE comes first, as for every other program of the desktop.
        ("LANGUAGE", {"LANG": "en_US.UTF-8", "LANGUAGE": "zh_CN:en"}, {"hint": "输入文字后按回车发送。"}),
        ("C", {"LANG": "C.UTF-8"}, {"hint": "Type a text and press Enter to send it."}),
    ]

    def test_texts_follow_the_system_language(self):
        tiny = os.path.join(self.tmp.name, "tiny.txt")
        with open(tiny, "w") as f:
            f.write("x")
        for name, variables, texts in self.LANGUAGES:
            with self.subTest(name), contextlib.ExitStack() as open_terminals:
                env = language_env(**variables)
                host = Terminal(HOST_A, "create", "--chat-port", "7400", "--no-fs-server", cwd=self.tmp.name, env=env)
                open_terminals.callback(host.close)
                host.wait_for(re.escape(texts["hint"]))
                if len(texts) == 1:
                    continue
                host.wait_for(r"^\[0\] " + re.escape(texts["created"]) + "$")
                # With a history to replay, a joining member gets the relay's closing tip.
                host.type("earlier\r")
                host.wait_for(r"^\[\d+\] (我：|me: )earlier$")
                member = Terminal(HOST_B, "join", f"http://{ADDR_A}:7400", "--no-fs-server", cwd=self.tmp.name,
                                  env=env)
                open_terminals.callback(member.close)
                member.wait_for(r"^\[0\] " + re.escape(texts["joined"]) + "$")
                member.wait_for(r"^\[\d+\] " + re.escape(texts["tip"]) + "$")
                member.type(f"/send {tiny}\r")
                host.wait_for(r"^\[\d+\] " + re.escape(texts["file"]) + "$")
                host.type("/get 99\r")
                host.wait_for("^" + re.escape(texts["no entry"]) + "$")
                member.type("/nosuch\r")
                member.wait_for("^" + re.escape(texts["unknown"]) + "$")
                member.type("/send /nowhere/at/all\r")
                member.wait_for("^" + re.escape(texts["missing"]) + "$")

    # A second window on a taken chat port ends with the port named and exit code 1.
    def test_create_on_a_taken_port_fails(self):
        relay = subprocess.Popen(["ip", "netns", "exec", HOST_A, TOLVANE, "relay", "--chat-port", "7200"],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (relay.terminate(), relay.wait(), relay.stdout.close()))
        relay.stdout.readline()
        host = self.start(HOST_A, "create", "--chat-port", "7200")
        self.assertEqual(host.exit_code(), 1, host.text())
        self.assertRegex(host.text(), r"(?m)^\[!\] 聊天服务器未能启动：chat server: cannot listen on port 7200: ")


if __name__ == "__main__":
    unittest.main()
