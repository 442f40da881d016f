#!/usr/bin/env bash
# How long the sharing process's event loop stands still while a window shares a folder
# of 100,000 entries, against the same process at rest (and against a second build when
# one is given). Runs in a private network namespace, so the window's announcements
# never leave this machine.
#   bench/dir_share.sh [path/to/tolvane] [path/to/other/tolvane]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/tolvane}
other=${2:-}
exec unshare -n bash -c '
  ip link set lo up
  ip link add tvshare0 type veth peer name tvshare1
  ip addr add 10.98.0.1/24 dev tvshare0
  ip link set tvshare0 up
  ip link set tvshare1 up
  exec python3 "$0" "$@"
' "$here/dir_share.py" "$(realpath "$bin")" ${other:+"$(realpath "$other")"}
