#!/usr/bin/env bash
# Fails when a source file differs from what clang-format makes of it (the
# format-check target of the build in BUILD_DIR, default build-tests).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-${BUILD_DIR:-build-tests}}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$build" --target format-check
