#!/usr/bin/env bash
# Fails when clang-format would change any tracked C++ source (the style of .clang-format).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
