"""A tolvane window driven through --json, for the benchmark scripts."""
import json
import queue
import subprocess
import threading
import time


class Window:
    """One `tolvane ... --json` process: its events collected as they come, lines typed
    into it, and its peak memory."""

    def __init__(self, binary, *args, cwd, env=None, prefix=(), on_event=None):
        """prefix runs the window through another command (`ip netns exec NAME`); on_event,
        called on the reader thread with the time and event, may keep an event out of the
        queue by returning True."""
        self.proc = subprocess.Popen([*prefix, binary, "--log-level", "error", *args, "--json"], cwd=cwd, text=True,
                                     env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.on_event = on_event
        self.queue = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            try:
                event = json.loads(line)
            except json.JSONDecodeError:
                continue
            if self.on_event is None or not self.on_event(time.monotonic(), event):
                self.queue.put(event)

    def wait_for(self, predicate, timeout=300):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                event = self.queue.get(timeout=0.2)
            except queue.Empty:
                continue
            if predicate(event):
                return event
        raise SystemExit("timed out waiting for the window")

    def type(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def peak_kib(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            return next(int(l.split()[1]) for l in f if l.startswith("VmHWM"))

    def stop(self):
        try:
            self.type("/quit")
            self.proc.wait(timeout=30)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()
