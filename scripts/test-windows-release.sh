#!/usr/bin/env bash
# Packs the Windows build's release folder into its ZIP (CPack), unzips it
# into C:\Program Files\Bornelle of a fresh Wine prefix and checks it:
# - the programs are Bornelle.exe, bornelle-convert.exe and updater\Trellin.exe
#   only (no test program, no fake);
# - every import of every installed program and DLL is an installed DLL of
#   its program folder or a DLL of the system (in system32, or an API set
#   that the loader maps), and every DLL of a program
#   folder is imported by something installed (Qt's plugins, in their own
#   folders, are loaded by name);
# - the smoke test gives 0 for the version and 3 for another one, and the
#   converter turns one sample into a PDF, with no DLL reported missing.
#   test-windows-release.sh BUILD_DIR   (a Windows build, built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:?usage: test-windows-release.sh BUILD_DIR}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip="$build/package/Bornelle-$version-win64.zip"
objdump=x86_64-w64-mingw32-objdump

rm -f "$zip"
cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$build/package" >"$build/package.log" 2>&1 || {
  cat "$build/package.log"; exit 1; }
[ -f "$zip" ] || { echo "FAIL: cpack made no $zip"; exit 1; }

unset DISPLAY WAYLAND_DISPLAY
WINE_FONTS=1 source scripts/wine-prefix.sh
inst="$WINEPREFIX/drive_c/Program Files/Bornelle"
mkdir -p "$inst"
unzip -q "$zip" -d "$inst"
system32="$WINEPREFIX/drive_c/windows/system32"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for path in Bornelle.exe bornelle-convert.exe updater/Trellin.exe platforms/qwindows.dll \
            _internal/app/config/settings.json _internal/app/translations/qtbase_fr.qm \
            _internal/publisher_thumbprints.txt; do
  [ -f "$inst/$path" ] || fail "missing in the release: $path"
done
programs=$(cd "$inst" && find . -iname '*.exe' | sed 's|^\./||' | sort | tr '\n' ' ')
[ "$programs" = "Bornelle.exe bornelle-convert.exe updater/Trellin.exe " ] ||
  fail "the release's programs are: $programs"

imports() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: *//p' | tr -d '\r'; }
has_file() { [ -n "$(find "$1" -maxdepth 1 -iname "$2" -print -quit)" ]; }
# The program folder a file's imports are looked up in: its own when it holds
# a program, the one above for a plugin folder.
program_dir() {
  local dir
  dir=$(dirname "$1")
  if [ -z "$(find "$dir" -maxdepth 1 -iname '*.exe' -print -quit)" ]; then dir=$(dirname "$dir"); fi
  echo "$dir"
}
imported=$(mktemp)
while IFS= read -r -d '' pe; do
  dir=$(program_dir "$pe")
  while IFS= read -r dll; do
    if has_file "$dir" "$dll"; then
      echo "$dir/${dll,,}" >>"$imported"
    elif [[ ! "${dll,,}" =~ ^(api|ext)-ms- ]] && ! has_file "$system32" "$dll"; then
      fail "${pe#"$inst"/} imports $dll, neither installed nor a system DLL"
    fi
  done < <(imports "$pe")
done < <(find "$inst" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
while IFS= read -r -d '' dll; do
  name=$(basename "$dll")
  grep -qxF "$(dirname "$dll")/${name,,}" "$imported" || fail "${dll#"$inst"/} is carried but nothing imports it"
done < <(find "$inst" -type f -iname '*.dll' -print0 | while IFS= read -r -d '' f; do
  [ "$(program_dir "$f")" = "$(dirname "$f")" ] && printf '%s\0' "$f"; done)
rm -f "$imported"

# Wine names a DLL it cannot find on its error channel, which the runs keep.
run() {
  local log=$1; shift
  local code=0
  WINEDEBUG=-all,err+module wine "$@" >"$log" 2>&1 || code=$?
  if grep -q 'err:module' "$log"; then
    fail "$(grep -m3 'err:module' "$log")"
  fi
  return "$code"
}
win_inst='C:\Program Files\Bornelle'
logs=$(mktemp -d)
code=0; run "$logs/smoke.log" "$win_inst\\Bornelle.exe" --update-smoke-test --expect-version "$version" || code=$?
[ "$code" = 0 ] || fail "smoke test expecting $version gave $code"
code=0; run "$logs/smoke-other.log" "$win_inst\\Bornelle.exe" --update-smoke-test --expect-version 9.9.9 || code=$?
[ "$code" = 3 ] || fail "smoke test expecting 9.9.9 gave $code"

cp samples/ajustement_reseau_regional.html "$wine_user_dir/rapport.html"
code=0
run "$logs/convert.log" "$win_inst\\bornelle-convert.exe" --out "C:\\users\\$USER\\PDF" "C:\\users\\$USER\\rapport.html" ||
  code=$?
pdfs=("$wine_user_dir"/PDF/*.pdf)
if [ "$code" != 0 ] || [ ! -f "${pdfs[0]}" ] || [ "$(head -c 5 "${pdfs[0]}")" != "%PDF-" ]; then
  fail "the converter gave $code and no PDF:"
  cat "$logs/convert.log"
fi
rm -rf "$logs"

if [ "$failures" -gt 0 ]; then
  echo "Windows release: $failures failure(s)"
  exit 1
fi
echo "Windows release $(basename "$zip"): layout, DLLs, smoke test and converter OK"
