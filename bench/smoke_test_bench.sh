#!/usr/bin/env bash
# The smoke test as the updater runs it: the installed program started with
# --update-smoke-test --expect-version VERSION, timed as a whole process by
# hyperfine, beside a process that does nothing (/bin/true) and the
# installed Trellin answering --help, in the same run. Then what the start
# costs: the shared libraries the program loads (ldd), and the dynamic
# loader's own statistics (LD_DEBUG=statistics) for one run.
#
#   bash bench/smoke_test_bench.sh [BUILD_DIR]     (default build-bench; Release for figures)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build-bench}" && pwd)
runs=${RUNS:-100}
version=$(sed -n 's/^project(Bornelle VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/inst" >/dev/null
export LOCALAPPDATA="$tmp/user"
unset BORNELLE_RESOURCES_DIR QT_QPA_PLATFORM
app="$tmp/inst/Bornelle"

code=0
"$app" --update-smoke-test --expect-version "$version" >/dev/null 2>&1 || code=$?
if [ "$code" != 0 ]; then
  echo "the smoke test of the installation gave $code" >&2
  exit 1
fi

hyperfine -N --warmup 10 --runs "$runs" \
  "$app --update-smoke-test --expect-version $version" \
  "$tmp/inst/updater/Trellin --help" \
  "/bin/true"

echo
echo "shared libraries of the installed program: $(ldd "$app" | wc -l)"
echo "of which Qt: $(ldd "$app" | grep -c 'libQt6') ($(ldd "$app" | grep -o 'libQt6[A-Za-z]*' | sort -u | tr '\n' ' '))"
echo "shared libraries of the installed Trellin: $(ldd "$tmp/inst/updater/Trellin" | wc -l)"
echo
echo "dynamic loader, one smoke test:"
LD_DEBUG=statistics "$app" --update-smoke-test --expect-version "$version" 2>&1 >/dev/null |
  sed -n 's/^ *[0-9]*: *//p' | grep -E 'total startup time|time needed for relocation|number of relocations|number of relocations from cache|objects? loaded' || true
