#!/usr/bin/env bash
# Starts the real window under a virtual X server with a fresh per-user
# folder, on four screens (1366x768, 1400x1100, and 1920x1080 at 150 % and
# 200 %); on each it types into it, imports a sample through the file dialog
# and saves pictures of the window and of the dialog. Fails when the window
# never appears or does not fit the screen, the program exits non-zero, or
# a picture is blank. Usage: scripts/screenshot.sh [BUILD_DIR] (default build).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${BORNELLE_INSIDE_XVFB:-}" ] && [ -z "${BORNELLE_SCREEN:-}" ]; then
  for setting in 1366x768:1 1400x1100:1 1920x1080:1.5 1920x1080:2; do
    BORNELLE_SCREEN=${setting%%:*} SCREENSHOT_SCALE=${setting##*:} bash "$0" "${1:-build}"
  done
  exit 0
fi

. scripts/x11-window-steps.sh
start_window_script "${1:-build}"

fail() { echo "screenshot: $*" >&2; [ -f "$tmp/stdout.log" ] && cat "$tmp/stdout.log" >&2; exit 1; }

tag="${BORNELLE_SCREEN}@${SCREENSHOT_SCALE}"
export LOCALAPPDATA="$tmp/local" HOME="$tmp/home" QT_SCALE_FACTOR="$SCREENSHOT_SCALE"
mkdir -p "$LOCALAPPDATA" "$HOME"
cp "$root/samples/fermeture_parcelle_ouest.html" "$tmp/"
start_app "$tmp/stdout.log" "$build/bin/Bornelle"

win=$(wait_window "Bornelle 1.3.3") || fail "the window never appeared"
xdotool windowfocus --sync "$win"
sleep 1 # the two deferred steps (600 and 800 ms) have run
# The first field has the focus: what is typed must show in the picture.
xdotool type --delay 20 "Benslimane"
sleep 0.3
import -window "$win" "$out/main_window_$tag.png"
check_not_blank "$out/main_window_$tag.png"

# The whole window (frame excepted) within the screen.
eval "$(xdotool getwindowgeometry --shell "$win")"
screen_w=${BORNELLE_SCREEN%x*} screen_h=${BORNELLE_SCREEN#*x}
[ $((X + WIDTH)) -le "$screen_w" ] && [ $((Y + HEIGHT)) -le "$screen_h" ] ||
  fail "the window (${WIDTH}x${HEIGHT} at $X,$Y) runs off the $BORNELLE_SCREEN screen"

xdotool key ctrl+o
dialog=$(wait_window "Fichiers HTML — Fermeture des boucles") || fail "the file dialog never opened"
xdotool windowfocus --sync "$dialog"
sleep 0.5
import -window "$dialog" "$out/file_dialog_$tag.png"
check_not_blank "$out/file_dialog_$tag.png"
xdotool type --delay 10 "$tmp/fermeture_parcelle_ouest.html"
xdotool key Return
sleep 2
import -window "$win" "$out/preview_$tag.png"
check_not_blank "$out/preview_$tag.png"

close_window "$win" 50
grep -q "Benslimane" "$LOCALAPPDATA/Bornelle/cadastre.json" || fail "the typed reference was not saved"
echo "screenshot: $out/main_window_$tag.png $out/file_dialog_$tag.png $out/preview_$tag.png (${WIDTH}x${HEIGHT})"
