#!/usr/bin/env bash
# The idle start screen of the real client, measured: resident memory after start-up and the CPU
# time it takes over 10 s once the intro has played, in a virtual display with a window manager,
# against the stand-in server on loopback.
#   tools/scripts/idle_figures.sh [BUILD_DIR]    (needs Xvfb; openbox is used when installed)
set -euo pipefail
build="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build}"
client="$build/app/grivvet"
standin="$build/tools/standin_server/standin_server"
server_url="$(sed -n 's/^GRIVVET_SERVER_BASE_URL:STRING=//p' "$build/CMakeCache.txt")"
port="${server_url##*:}"
port="${port%%/*}"
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "Port $port on 127.0.0.1 is in use; stop what listens there first." >&2
  exit 1
fi

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
sleep 1
export DISPLAY="$display" QT_QPA_PLATFORM=xcb ALSOFT_DRIVERS=null XDG_DATA_HOME="$work/data"
if command -v openbox >/dev/null; then
  openbox >"$work/wm.log" 2>&1 &
  pids+=($!)
fi
"$standin" --port "$port" >"$work/standin.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do grep -q "listening on" "$work/standin.log" && break; sleep 0.1; done

"$client" >"$work/client.log" 2>&1 &
client_pid=$!
pids+=($client_pid)
ticks() { awk '{print $14 + $15}' "/proc/$client_pid/stat"; }
rss_mb() { awk '/VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$client_pid/status"; }

for _ in $(seq 1 300); do grep -q "_isInit set to true." "$work/client.log" && break; sleep 0.1; done
sleep 8  # the intro plays for 5 s
echo "rss_after_startup_mb $(rss_mb)"
before=$(ticks)
sleep 10
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" \
  'BEGIN {printf "idle_start_screen_cpu_percent %.1f\n", 100 * t / hz / 10}'
echo "rss_idle_mb $(rss_mb)"
