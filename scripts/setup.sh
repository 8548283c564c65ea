# Sourced by test.sh and run.sh: installs the Debian packages of packages.txt that are missing,
# configures and builds. Idempotent: does nothing (and needs no network) when all is in place.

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

# Configures the build folder $1 with the extra CMake arguments that follow.
grivvet_configure() {
  local dir="$1"; shift
  # One cache for every clone of the repo on this machine; the build folder keeps these settings.
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/grivvet-ccache}"
  cmake -S "$GRIVVET_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
}

# Builds the build folder $1: every target, or only those named after it.
grivvet_compile() {
  local dir="$1"; shift
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
}

grivvet_build() {
  grivvet_configure "$@"
  grivvet_compile "$1"
}
