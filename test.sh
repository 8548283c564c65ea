#!/usr/bin/env bash
# Sets up everything the project needs, builds it and runs every test. Exits non-zero on failure.
set -euo pipefail
GRIVVET_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$GRIVVET_ROOT/scripts/setup.sh"

export QT_QPA_PLATFORM=offscreen
export ALSOFT_DRIVERS=null

grivvet_install_packages
grivvet_build "$GRIVVET_ROOT/build"
ctest --test-dir "$GRIVVET_ROOT/build" --output-on-failure --parallel "$(nproc)"

if [ "${CI:-}" = "true" ]; then
  # The rules library again under AddressSanitizer and UndefinedBehaviorSanitizer.
  grivvet_build "$GRIVVET_ROOT/build-asan" -DGRIVVET_SHARED_ONLY=ON -DGRIVVET_SANITIZE=ON \
    -DGRIVVET_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
  ctest --test-dir "$GRIVVET_ROOT/build-asan" --output-on-failure --parallel "$(nproc)"
fi
