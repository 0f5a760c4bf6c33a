#!/usr/bin/env bash
# The file and generation flows in the real window under a virtual X server:
# types the land-registry reference, imports a sample through the real file
# dialog, generates its PDF with Ctrl+G and checks it with pdfinfo, then runs
# a batch of samples with Ctrl+B; saves pictures of the preview and of the
# results dialog. Usage: scripts/window-e2e.sh [BUILD_DIR] (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/x11-window-steps.sh
start_window_script "${1:-build}"
fail() { echo "window-e2e: $*" >&2; [ -f "$tmp/stdout.log" ] && tail -20 "$tmp/stdout.log" >&2; exit 1; }


prepare_reports
# The layout engine alone, as on a machine without the HTML engine.
start_app "$tmp/stdout.log" env PATH=/usr/bin:/bin "$build/bin/Bornelle"

win=$(wait_window "Bornelle 1.3.3") || fail "the window never appeared"
xdotool windowfocus --sync "$win"
sleep 1
# Service cadastre has the focus; three tabs lead to Réquisition.
xdotool type --delay 15 "Benslimane"
xdotool key Tab Tab Tab
xdotool type --delay 15 "2024-17"

xdotool key ctrl+o
dialog=$(wait_window "Fichiers HTML — Fermeture des boucles") || fail "the file dialog never opened"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 10 "$data/fermeture_parcelle_ouest.html"
xdotool key Return
sleep 2
xdotool windowfocus --sync "$win"
# The preview is the last card: scroll the page down to it.
# Wheel over the page's scroll bar: over a combo the wheel would change it.
xdotool mousemove --window "$win" 1177 500 click --repeat 20 --delay 20 5
sleep 0.5
import -window "$win" "$out/preview.png"
check_not_blank "$out/preview.png"

xdotool key ctrl+g
pdf="$data/2024-17_FERMETURE_DES_BOUCLES.pdf"
asked=$(wait_window "PDF généré") || fail "no 'PDF généré' question after Ctrl+G"
wait_file "$pdf" || fail "no PDF at $pdf"
pages=$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')
[ "${pages:-0}" -ge 1 ] || fail "pdfinfo finds no page in $pdf"
xdotool windowfocus --sync "$asked"
xdotool key Escape # Non: nothing is opened
sleep 0.5

# Two more loop-closure reports (one a frameset with its folder) make a batch.
xdotool windowfocus --sync "$win"
xdotool key ctrl+o
dialog=$(wait_window "Fichiers HTML — Fermeture des boucles") || fail "the file dialog never opened again"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 10 "$data/fermeture_reseau_nord.html"
xdotool key Return
sleep 1
xdotool windowfocus --sync "$win"
xdotool key ctrl+b
results=$(wait_window "Génération en masse") || fail "no results dialog after Ctrl+B"
sleep 0.5
import -window "$results" "$out/batch_results.png"
check_not_blank "$out/batch_results.png"
pdfs=$(find "$data" -maxdepth 1 -name '*.pdf' | wc -l)
[ "$pdfs" -ge 3 ] || fail "the batch wrote $((pdfs - 1)) PDF(s), 2 expected"
xdotool windowfocus --sync "$results"
xdotool key Escape
sleep 0.5

close_window "$win" 50
echo "window-e2e: $out/preview.png $out/batch_results.png ($pages page(s), $pdfs PDF(s))"
