"""Driven by idle.sh: what an open window costs while nothing happens."""
import os
import sys
import time

from benchnet import Net
from tolvane_window import Window

TOLVANE = sys.argv[1]
IDLE_S = float(os.environ.get("IDLE_SECONDS", 60))
CHAT = 17000
A_IP, B_IP = "10.80.0.1", "10.80.0.2"
TICK = os.sysconf("SC_CLK_TCK")


def threads(pid):
    """Per thread: its name and how often it has been put on a CPU (schedstat's run count)."""
    result = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                runs = int(f.read().split()[2])
        except FileNotFoundError:
            continue
        result[tid] = (name, runs)
    return result


def cpu_s(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        return next(int(l.split()[1]) for l in f if l.startswith(key + ":"))


def main():
    with Net("idle") as net:
        a, b = net.ns("a"), net.ns("b")
        net.veth(a, "veth0", b, "veth0")
        net.host(a, "veth0", f"{A_IP}/24")
        net.host(b, "veth0", f"{B_IP}/24")
        cwd = "/tmp"
        start = time.monotonic()
        creator = Window(TOLVANE, "create", "--chat-port", str(CHAT), cwd=cwd, prefix=["ip", "netns", "exec", a])
        net.procs.append(creator.proc)
        creator.wait_for(lambda e: e.get("event") == "opened")
        t_create = time.monotonic() - start
        start = time.monotonic()
        joiner = Window(TOLVANE, "join", f"http://{A_IP}:{CHAT}", cwd=cwd, prefix=["ip", "netns", "exec", b])
        net.procs.append(joiner.proc)
        joiner.wait_for(lambda e: e.get("event") == "opened")
        t_join = time.monotonic() - start
        time.sleep(2)  # let start-up work settle

        windows = {"create": creator.proc.pid, "join": joiner.proc.pid}
        before = {k: (cpu_s(p), threads(p)) for k, p in windows.items()}
        time.sleep(IDLE_S)
        after = {k: (cpu_s(p), threads(p)) for k, p in windows.items()}

        print(f"an idle window over {IDLE_S:.0f} s (the creator announces it once a second)")
        print(f"{'':10}{'open after, s':>14}{'CPU, ms':>9}{'CPU %':>7}{'RSS, MiB':>10}{'peak, MiB':>11}"
              f"{'wakeups/s':>11}  busiest threads (wakeups/s)")
        for kind, pid in windows.items():
            cpu = after[kind][0] - before[kind][0]
            per_thread = []
            for tid, (name, runs) in after[kind][1].items():
                was = before[kind][1].get(tid, (name, 0))[1]
                per_thread.append((runs - was, name))
            per_thread.sort(reverse=True)
            wakeups = sum(n for n, _ in per_thread)
            busiest = ", ".join(f"{name} {n / IDLE_S:.1f}" for n, name in per_thread[:3] if n)
            opened = t_create if kind == "create" else t_join
            print(f"{kind:10}{opened:14.2f}{cpu * 1000:9.0f}{cpu / IDLE_S * 100:7.2f}"
                  f"{status_kib(pid, 'VmRSS') / 1024:10.1f}{status_kib(pid, 'VmHWM') / 1024:11.1f}"
                  f"{wakeups / IDLE_S:11.2f}  {busiest}")
        print("wakeups: times the process's threads were put on a CPU (/proc/PID/task/*/schedstat); CPU from "
              f"/proc/PID/stat in {1000 // TICK} ms ticks")
        joiner.stop()
        creator.stop()


main()
