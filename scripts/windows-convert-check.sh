#!/usr/bin/env bash
# Converts samples/ with the Windows converter under Wine and with the Linux
# one (the layout engine on both: no WeasyPrint on the Linux side's PATH,
# the Liberation faces on both), then compares the PDFs: bytes, qpdf --check
# and the words pdftotext reads.
#   windows-convert-check.sh WINDOWS_BUILD LINUX_BUILD
# Run inside a Wine prefix made by wine-prefix.sh with WINE_FONTS=1.
set -euo pipefail
cd "$(dirname "$0")/.."
win_build=${1:?usage: windows-convert-check.sh WINDOWS_BUILD LINUX_BUILD}
linux_build=${2:?usage: windows-convert-check.sh WINDOWS_BUILD LINUX_BUILD}
linux_convert="$linux_build/bin/bornelle-convert"
if [ ! -x "$linux_convert" ]; then
  echo "windows-convert-check: $linux_convert is missing: build the Linux tree first (scripts/test.sh)" >&2
  exit 1
fi
out=$(mktemp -d "${TMPDIR:-/tmp}/bornelle-convert-check.XXXXXX")
trap 'rm -rf "$out"' RETURN EXIT
mkdir -p "$out/windows" "$out/linux" "$out/bin"
# An empty per-user folder on both sides (no remembered reference); an
# empty PATH on the Linux side, so that WeasyPrint is not found.
LOCALAPPDATA= HOME="$out/home" PATH="$out/bin" \
  "$linux_convert" --workers 4 --out "$out/linux" samples/ > "$out/linux.log"
wine "$win_build/bin/bornelle-convert.exe" --workers 4 --out "Z:$out/windows" "Z:$PWD/samples" > "$out/windows.log"
grep -q "(Qt)" "$out/linux.log"
if grep -q "(WeasyPrint)" "$out/linux.log" "$out/windows.log"; then
  echo "windows-convert-check: WeasyPrint wrote a PDF; both sides must use the layout engine" >&2
  exit 1
fi
status=0
count=0
for pdf in "$out/linux"/*.pdf; do
  name=$(basename "$pdf")
  other="$out/windows/$name"
  count=$((count + 1))
  if [ ! -f "$other" ]; then
    echo "windows-convert-check: $name: no Windows PDF" >&2
    status=1
    continue
  fi
  qpdf --check "$other" > /dev/null || { echo "windows-convert-check: $name: qpdf --check fails" >&2; status=1; }
  if ! cmp -s "$pdf" "$other"; then
    echo "windows-convert-check: $name: the bytes differ" >&2
    status=1
  fi
  if ! diff <(pdftotext "$pdf" - | tr -s ' \n\f' '\n') <(pdftotext "$other" - | tr -s ' \n\f' '\n') > /dev/null; then
    echo "windows-convert-check: $name: the words differ" >&2
    status=1
  fi
done
[ "$(ls "$out/windows"/*.pdf | wc -l)" = "$count" ] || { echo "windows-convert-check: not the same PDFs" >&2; status=1; }
[ $status = 0 ] && echo "windows-convert-check: $count PDFs identical"
exit $status
