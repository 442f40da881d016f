"""Network namespaces and shaped veth links for the benchmarks that need a real link.

Every namespace made here gets a name with this process's id in it and is deleted by that
name in close(); every process started through run() is ended by its own id there too."""
import os
import signal
import subprocess
import time


def sh(*args):
    subprocess.run(args, check=True)


class Net:
    def __init__(self, tag):
        self.prefix = f"tv{tag}{os.getpid()}"
        self.namespaces = []
        self.procs = []

    def ns(self, name):
        full = self.prefix + name
        sh("ip", "netns", "add", full)
        self.namespaces.append(full)
        sh("ip", "-n", full, "link", "set", "lo", "up")
        return full

    def veth(self, ns_a, if_a, ns_b, if_b):
        sh("ip", "link", "add", if_a, "netns", ns_a, "type", "veth", "peer", "name", if_b, "netns", ns_b)

    def host(self, ns, ifname, address):
        """An address on a link, brought up, with multicast routed over it as on a LAN."""
        sh("ip", "-n", ns, "address", "add", address, "dev", ifname)
        sh("ip", "-n", ns, "link", "set", ifname, "up")
        sh("ip", "-n", ns, "route", "add", "224.0.0.0/4", "dev", ifname)

    def bridge(self, ns, name, ports):
        sh("ip", "-n", ns, "link", "add", name, "type", "bridge")
        for port in ports:
            sh("ip", "-n", ns, "link", "set", port, "master", name)
            sh("ip", "-n", ns, "link", "set", port, "up")
        sh("ip", "-n", ns, "link", "set", name, "up")

    def shape(self, ns, ifname, rate_mbit):
        """Limits what leaves ifname to rate_mbit with a token bucket. The bucket holds a
        few GSO-sized packets so that the rate, not the bucket, is what limits."""
        burst = max(256 * 1024, rate_mbit * 1_000_000 // 8 // 250)
        sh("tc", "-n", ns, "qdisc", "add", "dev", ifname, "root", "tbf", "rate", f"{rate_mbit}mbit",
           "burst", str(burst), "latency", "20ms")

    def run(self, ns, args, **kwargs):
        proc = subprocess.Popen(["ip", "netns", "exec", ns, *args], **kwargs)
        self.procs.append(proc)
        return proc

    def end(self, proc, grace=10):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def close(self):
        # A second Ctrl+C or timeout signal must not leave namespaces behind.
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        for proc in self.procs:
            self.end(proc, grace=5)
        for ns in reversed(self.namespaces):
            subprocess.run(["ip", "netns", "delete", ns], check=False)
        self.namespaces.clear()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def wait_all(procs, timeout):
    """Waits for every process (bounded); returns the time the last one ended."""
    deadline = time.monotonic() + timeout
    for proc in procs:
        proc.wait(timeout=max(0.1, deadline - time.monotonic()))
    return time.monotonic()
