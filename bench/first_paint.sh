#!/usr/bin/env bash
# Process start to first paint under Xvfb: the Bornelle window against a
# bare Qt window, timed in the same run. Usage: bench/first_paint.sh BUILD_DIR
# (a build with -DBORNELLE_BUILD_BENCH=ON, Release for figures).
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
if [ -z "${BORNELLE_INSIDE_XVFB:-}" ]; then
  export BORNELLE_INSIDE_XVFB=1
  exec xvfb-run -a -s "-screen 0 1400x1000x24" bash "$0" "$build"
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export LOCALAPPDATA="$tmp/local" HOME="$tmp/home"
hyperfine --warmup 3 --runs 30 -N "$build/bin/first_paint_bare" "$build/bin/first_paint_bornelle"
