#!/usr/bin/env bash
# Cross-builds the whole tree for 64-bit Windows (MinGW-w64, posix threads)
# against the MinGW SDK, runs every test program under Wine (headless, in a
# fresh Wine prefix that is removed, with its wineserver, at the end) and
# checks that the Windows converter writes the Linux converter's PDFs.
# BUILD_DIR (default build-windows) is the build folder; LINUX_BUILD_DIR
# (default build-tests) the Linux build whose converter is compared.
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
# The tests read PDFs and make certificates with the build machine's tools,
# run by its POSIX shell: the one program of this machine on their PATH.
host_tools="$PWD/$BUILD_DIR/host-tools"
mkdir -p "$host_tools"
ln -sf "$(command -v sh)" "$host_tools/sh"
export WINEPATH="Z:$host_tools"

# Test cases that cannot pass under Wine yet, each with its reason; they
# become a GoogleTest filter for every test program.
not_yet=(
  # Wine 8 does not implement symbolic links (CreateSymbolicLinkW fails with
  # "Function not implemented"): these cases cannot make their links.
  DetectHtmlPath.FolderLinksThatLoopBackEndTheDescent
  ReadHtml.MakesTheSourcePathAbsoluteWithLinksResolved
  UniquePdfPath.DanglingLinkCountsAsTaken
  Installation.UpdaterBehindALinkLeadingOutIsRefused
  'Table/DropFilter.KeepsExistingHtmlFilesOnly/*' # the fixture links a report for every row
  # Wine hands a file that no program is registered for to the host's own
  # opener (winebrowser) and reports success, and the explorer opens any
  # folder: the shell never answers "no program" here.
  Flow.WithoutAProgramToOpenWithTheMessageSaysSo
  # The interrupt is a POSIX shell's kill -INT to the converter; Wine gives
  # a Windows program no handle on that Unix shell (no wait, no pipes), and
  # a Ctrl+C needs a console, which the headless run has not.
  ConvertProgram.InterruptFinishesStartedFileAndCancelsTheRest
  # The real HTML engine is the build machine's weasyprint, a Unix program
  # that reads the page on its standard input: Wine gives a Windows program
  # no pipes to a Unix one, and the prefix has no Windows WeasyPrint.
  Batch.LoopClosureThroughHtmlEngine
  # The prefix has none of Windows' own dialog faces, and the face Qt falls
  # back to measures wider: two long names then pass the results dialog's
  # 1100 px cap, as they would not with the Windows faces.
  ShownResults.TheDialogIsWideEnoughForLongNamesWithoutBlanks
)
if [ ${#not_yet[@]} -gt 0 ]; then
  GTEST_FILTER="-$(IFS=:; echo "${not_yet[*]}")"
  export GTEST_FILTER
fi
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 300

# The same PDFs from the Windows and the Linux converter.
bash scripts/windows-convert-check.sh "$BUILD_DIR" "${LINUX_BUILD_DIR:-build-tests}"

# The updater's end-to-end scenarios with Trellin.exe and its fakes under
# Wine, in this prefix.
WINDOWS_BUILD_DIR="$BUILD_DIR" bash scripts/updater-e2e.sh --wine
WINDOWS_BUILD_DIR="$BUILD_DIR" bash scripts/update-e2e.sh --wine "${NATIVE_BUILD_DIR:-build-tests}"
bash scripts/test-windows-release.sh "$BUILD_DIR"
