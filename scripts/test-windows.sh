#!/usr/bin/env bash
# Cross-builds the whole tree for 64-bit Windows (MinGW-w64, posix threads)
# against the MinGW SDK, and runs its tests under Wine: headless, in a fresh
# Wine prefix that is removed, with its wineserver, at the end.
# BUILD_DIR (default build-windows) is the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build-windows}

sdk=$(bash scripts/windows-sdk.sh "$BUILD_DIR")
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DBORNELLE_WINDOWS_SDK="$sdk" \
  -DBORNELLE_PORTABLE_ONLY=OFF -DBORNELLE_WERROR=ON -DBORNELLE_BUILD_TESTS=ON
cmake --build "$BUILD_DIR" --parallel "$(nproc)"

# No window: no display.
unset DISPLAY WAYLAND_DISPLAY
WINE_FONTS=1 source scripts/wine-prefix.sh

# Test cases that cannot pass under Wine yet, each with its reason; they
# become a GoogleTest filter for every test program.
not_yet=(
)
if [ ${#not_yet[@]} -gt 0 ]; then
  GTEST_FILTER="-$(IFS=:; echo "${not_yet[*]}")"
  export GTEST_FILTER
fi
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 300

# The updater's end-to-end scenarios with Trellin.exe and its fakes under
# Wine, in this prefix.
WINDOWS_BUILD_DIR="$BUILD_DIR" bash scripts/updater-e2e.sh --wine
