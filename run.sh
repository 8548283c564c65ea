#!/usr/bin/env bash
# Sets up and starts the game client against a local stand-in game server. Arguments (a challenge
# link) go to the game, as a desktop link handler would give them.
set -euo pipefail
GRIVVET_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$GRIVVET_ROOT/scripts/setup.sh"

grivvet_install_packages
build="$GRIVVET_ROOT/build"
# Only what this script runs: the game with its generated art, sounds and font, and the stand-in.
# A first build is cold, so it is batched as CI's is; a folder configured before keeps its own
# choice (incremental builds stay per file).
unity=()
[ -f "$build/CMakeCache.txt" ] || unity=(-DGRIVVET_UNITY=ON)
grivvet_configure "$build" "${unity[@]}"
grivvet_compile "$build" grivvet standin_server grivvet_generated_assets

client="$build/app/grivvet"
standin="$build/tools/standin_server/standin_server"
if [ ! -x "$client" ] || [ ! -x "$standin" ]; then
  echo "The build finished, but the game client or the stand-in server is missing." >&2
  exit 1
fi

# The client is built for one server address (GRIVVET_SERVER_BASE_URL); the stand-in must listen
# on its port.
server_url="$(sed -n 's/^GRIVVET_SERVER_BASE_URL:STRING=//p' "$build/CMakeCache.txt")"
port="${server_url##*:}"
port="${port%%/*}"
case "$server_url" in
  http://127.0.0.1:*|http://localhost:*) ;;
  *) echo "The client is built for $server_url, not a local stand-in; starting it alone."; exec "$client" "$@" ;;
esac

if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  # A link for the game that already runs (with its stand-in): the client hands it over and ends.
  if [ "$#" -gt 0 ]; then exec "$client" "$@"; fi
  echo "Port $port on 127.0.0.1 is already in use, so the stand-in game server cannot start there." >&2
  echo "Stop the program that listens on it (for example: ss -ltnp 'sport = :$port') and run ./run.sh again." >&2
  exit 1
fi

# Accounts and fighters of the stand-in survive between runs in the user's data folder.
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/grivvet-league"
mkdir -p "$data_dir"
standin_log="$data_dir/standin_server.log"
"$standin" --port "$port" --state "$data_dir/standin_state.json" --rivals >"$standin_log" 2>&1 &
standin_pid=$!
stop_standin() {
  if kill -0 "$standin_pid" 2>/dev/null; then
    kill "$standin_pid" 2>/dev/null || true
    wait "$standin_pid" 2>/dev/null || true
  fi
}
trap stop_standin EXIT INT TERM

for _ in $(seq 1 100); do
  grep -q "listening on" "$standin_log" 2>/dev/null && break
  if ! kill -0 "$standin_pid" 2>/dev/null; then
    echo "The stand-in game server did not start:" >&2
    cat "$standin_log" >&2
    exit 1
  fi
  sleep 0.1
done
echo "Stand-in game server on 127.0.0.1:$port (state: $data_dir/standin_state.json)"

set +e
"$client" "$@"
status=$?
set -e
exit "$status"
