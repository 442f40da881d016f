#!/usr/bin/env bash
# Compares `tolvane serve` with nginx (sendfile on, one worker) on loopback, serving the
# same files: large-file throughput (one client, eight clients, a ranged half), small-file
# requests per second, peak memory and CPU time per GiB served. Prints one table with the
# ratios tolvane/nginx from this one run, and a line with what the default log level (a few
# warning lines per file request) costs small-file requests against `--log-level error`.
# Bounded in time; ends every process it started.
#
#   bench/http.sh [path/to/tolvane]      (default: build/tolvane)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tolvane=${1:-$root/build/tolvane}
[[ -x $tolvane ]] || { echo "http.sh: build the program first ($tolvane)" >&2; exit 2; }
for tool in nginx wrk curl python3; do
  command -v "$tool" >/dev/null || [[ -x /usr/sbin/$tool ]] || { echo "http.sh: needs $tool (scripts/install-deps.sh)" >&2; exit 2; }
done
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

work=$(mktemp -d /tmp/tolvane-bench-http.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

echo "preparing files in $work ..." >&2
mkdir -p "$work/files/small" "$work/nginx/logs"
# nginx workers drop to an unprivileged user: they must be able to read the files.
chmod 755 "$work"
dd if=/dev/urandom of="$work/files/big.bin" bs=1M count=1024 status=none
for i in $(seq 0 1999); do head -c 4096 /dev/urandom > "$work/files/small/f$i.bin"; done
gib=$((1024 * 1024 * 1024))

nginx_port=$(free_port)
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  keepalive_requests 1000000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/files;
  }
}
CONF
"$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/error.log" &
pids+=($!)
nginx_master=$!

tolvane_port=$(free_port)
"$tolvane" --log-level error serve "$work/files" --address 127.0.0.1 --fs-port "$tolvane_port" > "$work/tolvane.out" 2>&1 &
pids+=($!)
tolvane_pid=$!

# The same server at the default log level, its log going to a file as a terminal's would.
tolvane_info_port=$(free_port)
"$tolvane" serve "$work/files" --address 127.0.0.1 --fs-port "$tolvane_info_port" > "$work/tolvane-info.out" 2> "$work/tolvane-info.log" &
pids+=($!)

wait_port() {
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$1/small/f0.bin" && return 0; sleep 0.1; done
  echo "http.sh: server on port $1 did not come up" >&2; exit 1
}
wait_port "$nginx_port"
wait_port "$tolvane_port"
wait_port "$tolvane_info_port"
nginx_worker=$(pgrep -P "$nginx_master" | head -1)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hwm_kib() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }
ticks_per_s=$(getconf CLK_TCK)

# Warm the page cache so that both read the same cached file.
cat "$work/files/big.bin" > /dev/null

declare -A result
run_server() { # name port pid
  local name=$1 port=$2 pid=$3 url="http://127.0.0.1:$2/big.bin" t0 t1 c0 c1
  c0=$(cpu_ticks "$pid")
  result[$name.one]=$(curl -s -o /dev/null --max-time 120 -w '%{speed_download}' "$url")
  t0=$(date +%s.%N)
  local clients=()
  for _ in $(seq 8); do curl -s -o /dev/null --max-time 300 "$url" & clients+=($!); done
  for c in "${clients[@]}"; do wait "$c"; done
  t1=$(date +%s.%N)
  result[$name.eight]=$(python3 -c "print(8 * $gib / ($t1 - $t0))")
  result[$name.range]=$(curl -s -o /dev/null --max-time 120 -r $((gib / 2))- -w '%{speed_download}' "$url")
  c1=$(cpu_ticks "$pid")
  # 1 + 8 + 0.5 GiB were served above.
  result[$name.cpu]=$(python3 -c "print(($c1 - $c0) / $ticks_per_s / 9.5)")
}

cat > "$work/small.lua" <<'LUA'
request = function() return wrk.format("GET", "/small/f" .. math.random(0, 1999) .. ".bin") end
LUA
small_rps() { # port
  wrk -t2 -c16 -d5s --timeout 2s -s "$work/small.lua" "http://127.0.0.1:$1/" | awk '/Requests\/sec/ {print $2}'
}
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

echo "measuring nginx ..." >&2
run_server nginx "$nginx_port" "$nginx_worker"
echo "measuring tolvane ..." >&2
run_server tolvane "$tolvane_port" "$tolvane_pid"
# Small files: the servers take turns, three runs each, and each gets its median, so that
# a burst of other load on a shared machine does not land on one server only.
echo "measuring small files (nginx, tolvane, tolvane at the default log level in turn) ..." >&2
nginx_runs=() tolvane_runs=() info_runs=()
for _ in 1 2 3; do
  nginx_runs+=("$(small_rps "$nginx_port")")
  tolvane_runs+=("$(small_rps "$tolvane_port")")
  info_runs+=("$(small_rps "$tolvane_info_port")")
done
result[nginx.rps]=$(median "${nginx_runs[@]}")
result[tolvane.rps]=$(median "${tolvane_runs[@]}")
result[info.rps]=$(median "${info_runs[@]}")
echo "small-file runs (req/s): nginx ${nginx_runs[*]}; tolvane ${tolvane_runs[*]}; tolvane at info ${info_runs[*]}" >&2
# The comparison means something only if the lines were really written.
echo "log lines written at the default level: $(wc -l < "$work/tolvane-info.log")" >&2
result[nginx.mem]=$(( $(hwm_kib "$nginx_worker") + $(hwm_kib "$nginx_master") ))
result[tolvane.mem]=$(hwm_kib "$tolvane_pid")

python3 - "$(declare -p result)" <<'PY'
import re, sys
pairs = dict(re.findall(r'\[([^\]]+)\]="([^"]*)"', sys.argv[1]))
rows = [
    ("1 GiB, one client (MiB/s)", "one", 1 / 2**20),
    ("1 GiB, 8 clients at once (MiB/s)", "eight", 1 / 2**20),
    ("second half by range (MiB/s)", "range", 1 / 2**20),
    ("2000 x 4 KiB, wrk 16 conns (req/s)", "rps", 1),
    ("CPU time per GiB served (s)", "cpu", 1),
    ("peak memory (MiB)", "mem", 1 / 1024),
]
print(f"{'':38} {'tolvane':>12} {'nginx':>12} {'ratio':>8}")
for label, key, scale in rows:
    t = float(pairs[f"tolvane.{key}"]) * scale
    n = float(pairs[f"nginx.{key}"]) * scale
    print(f"{label:38} {t:12.2f} {n:12.2f} {t / n if n else float('nan'):8.2f}")
info, error = float(pairs["info.rps"]), float(pairs["tolvane.rps"])
print()
print(f"{'':38} {'info':>12} {'error':>12} {'ratio':>8}")
print(f"{'2000 x 4 KiB, by log level (req/s)':38} {info:12.2f} {error:12.2f} {info / error if error else float('nan'):8.2f}")
PY
