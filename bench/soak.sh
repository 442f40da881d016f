#!/usr/bin/env bash
# A bounded soak of one window under mixed load (see README): 300 idle connections and
# slow senders on 8000 and 8001, 50 relay clients chatting, the window's file and folder
# downloaded again and again by a joiner, announcements arriving; the window's memory,
# descriptors and threads sampled every 5 s. Fails on growth of more than 10 % after
# warm-up, a download that differs from its source, a text lost or out of order, or a
# legitimate client waiting more than a second. Everything runs in a private network
# namespace that ends with the run, and every process started is ended.
#   bench/soak.sh [--minutes N] [path/to/tolvane]      (default 10 minutes, build/tolvane)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
minutes=10
bin=$here/../build/tolvane
while (($#)); do
  case $1 in
    --minutes) minutes=${2:?--minutes needs a number}; shift 2 ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# *//'; exit 0 ;;
    *) bin=$1; shift ;;
  esac
done
# The namespace holds the window, the joiner and every load thread; killing its first
# process ends the run, and the namespace goes with the last process in it.
exec unshare -n bash -c '
  set -e
  ip link set lo up
  ip link add tvsoak0 type veth peer name tvsoak1
  ip addr add 10.96.0.1/24 dev tvsoak0
  for i in 2 10 11 12 13 14; do ip addr add 10.96.0.$i/24 dev tvsoak0; done
  ip link set tvsoak0 up
  ip link set tvsoak1 up
  python3 "$0" "$1" --minutes "$2"
  status=$?
  exit $status
' "$here/soak.py" "$(realpath "$bin")" "$minutes"
