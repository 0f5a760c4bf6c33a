#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors and runs every test.
# SANITIZE=address,undefined (or thread) builds the tests with sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
extra=(-DBORNELLE_WERROR=ON -DBORNELLE_BUILD_TESTS=ON)
if [ -n "${SANITIZE:-}" ]; then extra+=(-DBORNELLE_SANITIZE="$SANITIZE"); fi
export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$PWD/tests/tsan.supp:die_after_fork=0:halt_on_error=1}"
skip=()
if [[ "${SANITIZE:-}" == *thread* ]]; then
  # ThreadSanitizer does not follow a process that forks while other threads
  # run (QProcess starting WeasyPrint from worker threads) and then reports
  # races it cannot see the ordering of; these two tests do exactly that.
  skip=(-E 'LoopClosureThroughHtmlEngine|ConcurrentCallsEachGetTheirOwnFile')
fi
BUILD_TYPE=${BUILD_TYPE:-Debug} bash scripts/build.sh "${BUILD_DIR:-build-tests}" "${extra[@]}"
cd "${BUILD_DIR:-build-tests}"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "${skip[@]}"
