#!/usr/bin/env bash
# Sets up everything the project needs, builds it and runs every test. Exits non-zero on failure.
set -euo pipefail
GRIVVET_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$GRIVVET_ROOT/scripts/setup.sh"

export QT_QPA_PLATFORM=offscreen
export ALSOFT_DRIVERS=null

grivvet_install_packages
# CI builds from cold: batched sources parse the shared headers once per batch.
unity=()
if [ "${CI:-}" = "true" ]; then
  "$GRIVVET_ROOT/scripts/check_format.sh"
  unity=(-DGRIVVET_UNITY=ON)
fi
grivvet_build "$GRIVVET_ROOT/build" "${unity[@]}"
ctest --test-dir "$GRIVVET_ROOT/build" --output-on-failure --parallel "$(nproc)"

if [ "${CI:-}" = "true" ]; then
  # The rules library again under AddressSanitizer and UndefinedBehaviorSanitizer; -O1 and line
  # tables only, as the sanitizers advise, which also keeps this build to a few minutes.
  grivvet_build "$GRIVVET_ROOT/build-asan" "${unity[@]}" -DGRIVVET_SHARED_ONLY=ON \
    -DGRIVVET_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
  ctest --test-dir "$GRIVVET_ROOT/build-asan" --output-on-failure --parallel "$(nproc)"

  # A bounded libFuzzer run per target over every JSON read from outside (server answers, the
  # rules' records, timelines, species configs, the stand-in's requests): GRIVVET_FUZZ_SECONDS
  # each, two at a time.
  grivvet_configure "$GRIVVET_ROOT/build-fuzz" "${unity[@]}" -DCMAKE_CXX_COMPILER=clang++ \
    -DGRIVVET_FUZZ=ON -DGRIVVET_BENCHMARKS=OFF
  grivvet_compile "$GRIVVET_ROOT/build-fuzz" grivvet_fuzz
  ctest --test-dir "$GRIVVET_ROOT/build-fuzz" -L fuzz --output-on-failure --parallel 2
fi
