#!/usr/bin/env bash
# Runs the updater Trellin through its end-to-end scenarios (fake installers
# and a fake application, a table of outcomes; fails when a row differs).
#   scripts/updater-e2e.sh           native programs of BUILD_DIR (default build-tests)
#   scripts/updater-e2e.sh --wine    Trellin.exe and the fakes of WINDOWS_BUILD_DIR
#                                    (default build-windows) under wine64, in the
#                                    Wine prefix the caller has set up
# The build must have the tests (and so Trellin's test hooks) in it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--wine" ]; then
  echo "updater-e2e: wine64 Trellin.exe"
  exec python3 scripts/updater_e2e.py --bin "${WINDOWS_BUILD_DIR:-build-windows}/bin" --wine
fi
echo "updater-e2e: native Trellin"
exec python3 scripts/updater_e2e.py --bin "${BUILD_DIR:-build-tests}/bin"
