#!/usr/bin/env bash
# Sets up and starts the game client against a local stand-in game server.
set -euo pipefail
GRIVVET_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$GRIVVET_ROOT/scripts/setup.sh"

grivvet_install_packages
grivvet_build "$GRIVVET_ROOT/build"

client="$GRIVVET_ROOT/build/app/grivvet"
if [ ! -x "$client" ]; then
  echo "Built everything there is. There is no game client yet: only the rules library and its tests."
  exit 0
fi
exec "$client"
