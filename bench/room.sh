#!/usr/bin/env bash
# One sender, a whole room: a window shares a 20 MiB file and 50 joined windows (in five
# namespaces behind one bridge) download it at once over one veth link shaped to 1 Gbit/s,
# against the link's limit and against nginx serving the same file to 50 curl clients over
# the same link; then 1,000 texts from one member to all others. Root needed; every
# namespace and process is made and ended here.
#   bench/room.sh [path/to/tolvane]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(realpath "${1:-$here/../build/tolvane}")
[[ -x $bin ]] || { echo "room.sh: build the program first ($bin)" >&2; exit 2; }
for tool in ip tc curl; do command -v "$tool" >/dev/null || { echo "room.sh: needs $tool (scripts/install-deps.sh)" >&2; exit 2; }; done
exec timeout --signal=INT 900 python3 "$here/room.py" "$bin"
