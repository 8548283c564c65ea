#!/usr/bin/env bash
# A newcomer's first launch, measured: a fresh clone of REV (default HEAD), an empty compiler
# cache and a fresh HOME run ./run.sh in a virtual display; prints the seconds until the game's
# window appears, the build's CPU time and the load average at start and end (the machine may be
# shared: judge the time by the load). Packages must be installed already.
#   tools/scripts/first_window.sh [REV]    (needs Xvfb and xdotool; openbox is used when installed)
# Leaves the build's .ninja_log as first_window.ninja_log in the current folder.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
rev="${1:-HEAD}"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "first_window.sh needs $tool" >&2; exit 1; }
done

work="$(mktemp -d)"
pids=()
run_pid=""
cleanup() {
  # run.sh runs in its own session: end it with the stand-in and the game.
  if [ -n "$run_pid" ]; then kill -- "-$run_pid" 2>/dev/null || true; fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

git clone -q --no-checkout "$repo" "$work/clone"
git -C "$work/clone" checkout -q "$(git -C "$repo" rev-parse "$rev")"
port="$(sed -n 's|.*GRIVVET_SERVER_BASE_URL "http://127.0.0.1:\([0-9]*\)".*|\1|p' \
  "$work/clone/app/core/config/config.cmake")"
if [ -n "$port" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "Port $port on 127.0.0.1 is in use; run.sh's stand-in could not start." >&2
  exit 1
fi

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1400x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
sleep 1
if command -v openbox >/dev/null; then
  DISPLAY="$display" HOME="$work" openbox >"$work/wm.log" 2>&1 &
  pids+=($!)
fi
# A runtime folder of its own too: a game already running for this user would otherwise take the
# link and show its own window instead.
mkdir -p "$work/home" "$work/ccache" "$work/runtime"
chmod 700 "$work/runtime"

load_start="$(cut -d' ' -f1-3 /proc/loadavg)"
start="$(date +%s.%N)"
(cd "$work/clone" && exec setsid env HOME="$work/home" CCACHE_DIR="$work/ccache" \
  XDG_RUNTIME_DIR="$work/runtime" DISPLAY="$display" ./run.sh >"$work/run.log" 2>&1) &
run_pid=$!
until DISPLAY="$display" xdotool search --name "Grivvet League" >/dev/null 2>&1; do
  if ! kill -0 "$run_pid" 2>/dev/null; then
    echo "run.sh ended before a window appeared:" >&2
    tail -20 "$work/run.log" >&2
    exit 1
  fi
  sleep 0.2
done
end="$(date +%s.%N)"
# run.sh has waited for its build, so the CPU time of its finished children is the build's.
read -r -a stat <"/proc/$run_pid/stat"
ticks="$(getconf CLK_TCK)"
cp "$work/clone/build/.ninja_log" first_window.ninja_log 2>/dev/null || true

echo "first window after $(echo "$end - $start" | bc) s ($(git -C "$repo" rev-parse --short "$rev"), $(nproc) cores)"
echo "build CPU: user $(echo "scale=1; ${stat[15]} / $ticks" | bc) s, system $(echo "scale=1; ${stat[16]} / $ticks" | bc) s"
echo "load average (1, 5, 15 min): $load_start at start, $(cut -d' ' -f1-3 /proc/loadavg) at the window"
