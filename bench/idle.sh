#!/usr/bin/env bash
# What a window left open costs: resident memory, CPU and wakeups over 60 s of an idle
# `tolvane create` and an idle `tolvane join` to it (nothing sent), and the time from
# start to the window being open. The two hosts are namespaces joined by a veth link made
# here, so the window's announcements stay on it. Root needed. IDLE_SECONDS=N changes 60.
#   bench/idle.sh [path/to/tolvane]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(realpath "${1:-$here/../build/tolvane}")
[[ -x $bin ]] || { echo "idle.sh: build the program first ($bin)" >&2; exit 2; }
exec timeout --signal=INT 300 python3 "$here/idle.py" "$bin"
