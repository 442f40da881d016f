#!/usr/bin/env bash
# Receiving side of Tolvane against curl, on one host: a 1 GiB file and a folder of
# 2,000 files of 4 KiB, fetched from a Tolvane sender. Runs in a private network
# namespace (a veth interface gives the sender an address to put in its messages), so
# the window's announcements never leave this machine.
#   bench/transfer.sh [path/to/tolvane]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/tolvane}
exec unshare -n bash -c '
  ip link set lo up
  ip link add tvbench0 type veth peer name tvbench1
  ip addr add 10.99.0.1/24 dev tvbench0
  ip link set tvbench0 up
  ip link set tvbench1 up
  exec python3 "$0" "$1"
' "$here/transfer.py" "$(realpath "$bin")"
