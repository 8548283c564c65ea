# Sourced by test.sh and run.sh: installs the Debian packages of packages.txt that are missing.
# Idempotent: does nothing (and needs no network) when everything is there.

grivvet_install_packages() {
  local wanted missing=()
  mapfile -t wanted < <(grep -v -e '^#' -e '^[[:space:]]*$' "$GRIVVET_ROOT/packages.txt")
  for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures and builds into $1 with the extra CMake arguments that follow.
grivvet_build() {
  local dir="$1"; shift
  # One cache for every clone of the repo on this machine.
  export CCACHE_BASEDIR="$GRIVVET_ROOT"
  export CCACHE_NOHASHDIR=1
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/grivvet-ccache}"
  cmake -S "$GRIVVET_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build "$dir" --parallel "$(nproc)"
}
