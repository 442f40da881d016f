#!/usr/bin/env bash
# Folders over a real-speed link: 2,000 files of 4 KiB and 200 files of 5 MiB sent from A
# to B over one veth link shaped to 100 Mbit/s and then 1 Gbit/s. Tolvane's folder download
# against curl (one connection reused, one request at a time) and `wget -r` over the
# file-system server's listing, with the link's limit beside them. Root needed; every
# namespace and process is made and ended here. LINK_RATES=1000 runs one rate only.
#   bench/link.sh [path/to/tolvane]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(realpath "${1:-$here/../build/tolvane}")
[[ -x $bin ]] || { echo "link.sh: build the program first ($bin)" >&2; exit 2; }
for tool in ip tc curl wget; do command -v "$tool" >/dev/null || { echo "link.sh: needs $tool (scripts/install-deps.sh)" >&2; exit 2; }; done
exec timeout --signal=INT 1500 python3 "$here/link.py" "$bin"
