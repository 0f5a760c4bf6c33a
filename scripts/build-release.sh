#!/usr/bin/env bash
# A Release build of the programs with warnings as errors (the optimiser
# finds warnings that a Debug build does not), into BUILD_DIR (default
# build-release), with the benchmarks, so that they keep building. The tests
# are built and run by the Debug and sanitizer steps.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_TYPE=Release bash scripts/build.sh "${BUILD_DIR:-build-release}" -DBORNELLE_WERROR=ON -DBORNELLE_BUILD_TESTS=OFF \
  -DBORNELLE_BUILD_BENCH=ON
