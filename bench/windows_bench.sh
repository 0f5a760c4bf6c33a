#!/usr/bin/env bash
# The Windows build under Wine, in one run, from its release folder installed
# into a fresh Wine prefix (C:\Bornelle) under Xvfb:
# - process start to first paint: first_paint_bornelle.exe (the program's own
#   start, quitting on the window's first paint) against first_paint_bare.exe
#   (a bare Qt Widgets window of the same SDK), up to the paint each prints;
# - the real Bornelle.exe: start to its window shown (xdotool), and the DLLs
#   it has loaded by then (WINEDEBUG=+loaddll), its folder's and the system's;
# - the converter as a process on one 300-point report under Wine against
#   the Linux converter on the same report (the ratio is Wine's own cost),
#   beside a Wine process that does nothing (hostname.exe).
#
#   bash bench/windows_bench.sh WINDOWS_BUILD LINUX_BUILD
# WINDOWS_BUILD: the cross build with -DBORNELLE_BUILD_BENCH=ON (Release for
# figures; Bornelle, bornelle-convert, Trellin and first_paint_* built);
# LINUX_BUILD: the Linux Release build of bench/ (bornelle-convert, peer_bench).
# RUNS sets the runs of each measure (20).
set -euo pipefail
cd "$(dirname "$0")/.."
win=$(cd "${1:?usage: windows_bench.sh WINDOWS_BUILD LINUX_BUILD}" && pwd)
linux=$(cd "${2:?usage: windows_bench.sh WINDOWS_BUILD LINUX_BUILD}" && pwd)
runs=${RUNS:-20}
if [ -z "${BORNELLE_INSIDE_XVFB:-}" ]; then
  export BORNELLE_INSIDE_XVFB=1
  exec xvfb-run -a -s "-screen 0 1400x1000x24" bash "$0" "$win" "$linux"
fi

WINE_FONTS=1 source scripts/wine-prefix.sh
# One wineserver for the whole run: each process pays its own start only.
wineserver -p
inst="$WINEPREFIX/drive_c/Bornelle"
cmake --install "$win" --prefix "$inst" --strip >/dev/null
cp "$win"/bin/first_paint_bare.exe "$win"/bin/first_paint_bornelle.exe "$inst/"
work="$WINEPREFIX/drive_c/bench"
mkdir -p "$work"
"$linux/bin/peer_bench" --html 300 "$work/r300.html" >/dev/null

# Milliseconds from the clock noted just before a start to the first paint
# the program prints (bench/paint_clock.h): a process's exit under Wine
# takes longer than its start, so the process's whole time would hide it.
paint_ms() {
  local before after
  before=$(date +%s%6N)
  after=$(BORNELLE_PAINT_CLOCK=1 wine "$1" 2>/dev/null | sed -n 's/^first paint at //p' | tr -d '\r')
  [ -n "$after" ] || { echo "$1 printed no first paint" >&2; exit 1; }
  echo $(((after - before) / 1000))
}
echo "== start to first paint under Wine (same SDK, same folder), median of $runs, in turns"
paint_ms C:/Bornelle/first_paint_bare.exe >/dev/null
paint_ms C:/Bornelle/first_paint_bornelle.exe >/dev/null
: >"$work/bare.ms"
: >"$work/bornelle.ms"
for _ in $(seq "$runs"); do
  paint_ms C:/Bornelle/first_paint_bare.exe >>"$work/bare.ms"
  paint_ms C:/Bornelle/first_paint_bornelle.exe >>"$work/bornelle.ms"
done
python3 - "$work/bare.ms" "$work/bornelle.ms" <<'PY'
import statistics, sys
bare, bornelle = ([int(x) for x in open(f)] for f in sys.argv[1:])
b, w = statistics.median(bare), statistics.median(bornelle)
print(f"bare Qt window: {b:.0f} ms ({min(bare)}..{max(bare)}), "
      f"Bornelle: {w:.0f} ms ({min(bornelle)}..{max(bornelle)}), ratio {w / b:.2f}x")
PY

echo
echo "== the real Bornelle.exe: start to its window shown, DLLs loaded by then"
start=$(date +%s%6N)
WINEDEBUG=+loaddll wine C:/Bornelle/Bornelle.exe >/dev/null 2>"$work/loaddll.log" &
pid=$!
# xdotool's own --sync waits half a second between looks: look every 10 ms.
for _ in $(seq 3000); do
  xdotool search --onlyvisible --name '^Bornelle [0-9.]+$' >/dev/null 2>&1 && break
  sleep 0.01
done
shown=$(date +%s%6N)
echo "window shown after $(((shown - start) / 1000)) ms (with the DLL log on)"
wine taskkill /f /im Bornelle.exe >/dev/null 2>&1 || true
wait "$pid" 2>/dev/null || true
# A DLL can be logged more than once (loaded, freed and loaded again): each
# name counts once.
loaded=$(grep -o 'Loaded L"[^"]*"' "$work/loaddll.log" | sed 's/^Loaded L"//; s/"$//' | grep -i '\.dll$' | sort -fu)
total=$(grep -c . <<<"$loaded")
own=$(grep -ic '^C:\\\\Bornelle\\\\' <<<"$loaded" || true)
echo "DLLs loaded by Bornelle.exe at start: $total (its folder: $own, the system's: $((total - own)))"
grep -i '^C:\\\\Bornelle\\\\' <<<"$loaded" | sed 's/^.*\\\\/  /' | sort -f | tr -d '\n'
echo

echo
echo "== the converter on a 300-point report: Wine against Linux"
hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/convert.json" \
  --prepare "rm -rf $work/pdf-win" --prepare "rm -rf $work/pdf-linux" --prepare true \
  "wine C:/Bornelle/bornelle-convert.exe --determination determination_1 --out C:/bench/pdf-win C:/bench/r300.html" \
  "env LOCALAPPDATA=$work/linux-user $linux/bin/bornelle-convert --determination determination_1 --out $work/pdf-linux $work/r300.html" \
  "wine C:/windows/system32/hostname.exe"
python3 - "$work/convert.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print(f"converter, Wine / Linux: {r[0]['median'] / r[1]['median']:.2f}x (medians); "
      f"a Wine process doing nothing (hostname.exe): {r[2]['median'] * 1000:.0f} ms")
PY
for dir in pdf-win pdf-linux; do
  pdf=$(find "$work/$dir" -name '*.pdf' -print -quit)
  [ -n "$pdf" ] || { echo "no PDF in $dir" >&2; exit 1; }
  echo "$dir: $(basename "$pdf"), $(stat -c %s "$pdf") bytes"
done
