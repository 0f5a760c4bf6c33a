#!/usr/bin/env bash
# The real Windows window under Wine in a virtual X server: Bornelle.exe
# starts in a fresh prefix whose user folder has a non-ASCII name, with the
# Liberation faces under the Windows font names; a sample is imported through
# the real file dialog and its PDF generated. Saves pictures of the start, the
# preview and the "PDF généré" question, and fails when a step never comes.
# Usage: scripts/window-wine.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
# (the Linux build gives the window closer, which speaks X11).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/x11-window-steps.sh
# Known before the run inside Xvfb, which is given the first argument only.
if [ -z "${x11_close:-}" ]; then
  x11_close=$(cd "${2:?usage: window-wine.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR}" && pwd)/bin/bornelle-x11-close
  export x11_close
fi
start_window_script "${1:?usage: window-wine.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR}"
out=${SCREENSHOT_DIR:-$build/screenshots-wine}
mkdir -p "$out"
fail() {
  echo "window-wine: $*" >&2
  [ -f "$tmp/stdout.log" ] && grep -v "^[0-9a-f]\{4\}:" "$tmp/stdout.log" | tail -20 >&2
  import -window root "$out/failure.png" 2>/dev/null || true
  exit 1
}

WINE_FONTS=1 source scripts/wine-prefix.sh
trap 'stop_app; wine_prefix_finish; rm -rf "$tmp"' EXIT
# The reports where a user keeps them, under the non-ASCII user folder.
data="$wine_user_dir/Documents/Rapports GNSS"
mkdir -p "$data"
cp -r "$root"/samples/* "$data/"
data_win="C:\\users\\$USER\\Documents\\Rapports GNSS"

start_app "$tmp/stdout.log" wine "$build/bin/Bornelle.exe"
win=$(wait_window "Bornelle 1.3.3" 90) || fail "the window never appeared"
xdotool windowfocus --sync "$win"
sleep 2 # the deferred start-up steps have run
xdotool type --delay 30 "Benslimane"
xdotool key Tab Tab Tab
xdotool type --delay 30 "2024-17"
sleep 1.5 # Wine draws what was typed a moment later
import -window "$win" "$out/start.png"
check_not_blank "$out/start.png"

xdotool key ctrl+o
dialog=$(wait_window "Fichiers HTML — Fermeture des boucles" 30) || fail "the file dialog never opened"
xdotool windowfocus --sync "$dialog"
sleep 1
import -window "$dialog" "$out/file_dialog.png"
xdotool type --delay 20 "$data_win\\fermeture_parcelle_ouest.html"
xdotool key Return
sleep 3
xdotool windowfocus --sync "$win"
xdotool mousemove --window "$win" 1177 500 click --repeat 20 --delay 20 5
sleep 1
import -window "$win" "$out/preview.png"
check_not_blank "$out/preview.png"

[ ! -e "$data/2024-17_FERMETURE_DES_BOUCLES.pdf" ] || fail "a PDF was written before Ctrl+G"
xdotool key ctrl+g
pdf="$data/2024-17_FERMETURE_DES_BOUCLES.pdf"
asked=$(wait_window "PDF généré" 60) || fail "no 'PDF généré' question after Ctrl+G"
wait_file "$pdf" || fail "no PDF at $pdf"
sleep 0.5
import -window "$asked" "$out/pdf_generated.png"
check_not_blank "$out/pdf_generated.png"
pages=$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')
[ "${pages:-0}" -ge 1 ] || fail "pdfinfo finds no page in $pdf"
xdotool windowfocus --sync "$asked"
xdotool key Escape
sleep 1

close_window "$win" 100
grep -q "Benslimane" "$wine_user_dir/AppData/Local/Bornelle/cadastre.json" \
  || fail "the typed reference was not saved in the user's own folder"
echo "window-wine: $out ($pages page(s))"
