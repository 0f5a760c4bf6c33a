#!/usr/bin/env bash
# The whole flow in the real window with the keyboard alone, under a virtual
# X server: the reference typed field after field, the determination chosen
# in its list, files added through the file dialog, the output folder chosen
# through the folder dialog, one PDF generated, then a batch run and its
# results opened; every control is reached with Tab and pressed with Space
# (no mouse, no window shortcut). Checks the PDFs with pdfinfo and saves
# pictures of the steps. Usage: scripts/window-keyboard.sh [BUILD_DIR].
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/x11-window-steps.sh
start_window_script "${1:-build}"
fail() {
  echo "window-keyboard: $*" >&2
  # What the window showed when the script gave up.
  [ -n "${win:-}" ] && import -window root "$out/keyboard_failed.png" 2>/dev/null || true
  [ -f "$tmp/stdout.log" ] && tail -20 "$tmp/stdout.log" >&2
  exit 1
}

keys() { xdotool key --delay 60 "$@"; }
tabs() { for _ in $(seq "$1"); do keys "${2:-Tab}"; done; }
picture() { import -window "$win" "$out/keyboard_$1.png"; }
# Types a path into the file or folder dialog titled $1 and accepts it.
answer_dialog() {
  local dialog
  dialog=$(wait_window "$1") || fail "no dialog '$1'"
  xdotool windowfocus --sync "$dialog"
  sleep 0.3
  xdotool type --delay 10 "$2"
  keys Return
  sleep 1
}

prepare_reports
outdir="$tmp/pdf"
mkdir -p "$outdir"
# The layout engine alone, as on a machine without the HTML engine.
start_app "$tmp/stdout.log" env PATH=/usr/bin:/bin "$build/bin/Bornelle"

win=$(wait_window "Bornelle 1.3.3") || fail "the window never appeared"
xdotool windowfocus --sync "$win"
sleep 1

# Référence foncière: the fields in reading order, Service cadastre first.
for value in Benslimane "Lotissement Sud" Morcellement 2024-31 T-8812 SD 7; do
  xdotool type --delay 15 "$value"
  keys Tab
done
# ① Détermination: End picks the last type, "Coordonnées définitives".
keys End
picture reference
# "Ajouter des fichiers pour cette détermination…"
keys Tab space
answer_dialog "Fichiers HTML — Coordonnées définitives" "$data/ajustement_lotissement_sud.html"
sleep 1
picture imported
# The import gives the focus back to the button. Past the file's type list
# and "Retirer": "Même dossier que le fichier HTML", cleared with Space,
# shows the folder field and "Choisir un dossier…".
tabs 3
keys space
tabs 2
keys space
answer_dialog "Choisir le dossier de sortie" "$outdir"
picture output
# "Générer PDF"
keys Tab space
pdf="$outdir/2024-31_COORDONNEES_DEFINITIVES.pdf"
asked=$(wait_window "PDF généré") || fail "no 'PDF généré' question after Générer PDF"
wait_file "$pdf" || fail "no PDF at $pdf"
pages=$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')
[ "${pages:-0}" -ge 1 ] || fail "pdfinfo finds no page in $pdf"
xdotool windowfocus --sync "$asked"
keys Escape # Non: nothing is opened
sleep 0.5
xdotool windowfocus --sync "$win"
picture generated

# Back up to ① (past "Choisir un dossier…", the folder, the box, "Retirer",
# the file's type and the add button): Home picks "Fermeture des boucles";
# two loop-closure reports, one a frameset with its folder, make a batch.
tabs 7 shift+Tab
keys Home Tab space
answer_dialog "Fichiers HTML — Fermeture des boucles" \
  "\"$data/fermeture_parcelle_ouest.html\" \"$data/fermeture_reseau_nord.html\""
xdotool windowfocus --sync "$win"
picture batch
# Past "Ajouter…", "Vider", the jobs table with each row's type and remove
# button, the box, the folder and "Choisir un dossier…":
# "Lancer la génération en masse".
tabs 13
keys space
results=$(wait_window "Génération en masse") || fail "no results dialog after the batch"
xdotool windowfocus --sync "$results"
sleep 0.5
# The results open on their table: the arrows walk its rows.
keys Down Down
import -window "$results" "$out/keyboard_results.png"
check_not_blank "$out/keyboard_results.png"
keys Escape
sleep 0.5

pdfs=$(find "$outdir" -maxdepth 1 -name '*.pdf' | wc -l)
[ "$pdfs" -eq 4 ] || fail "$outdir holds $pdfs PDF(s), 4 expected (one, then a batch of three)"
for f in "$outdir"/*.pdf; do
  pdfinfo "$f" >/dev/null 2>&1 || fail "pdfinfo cannot read $f"
done
close_window "$win" 50
echo "window-keyboard: $pdfs PDFs in $outdir, pictures $out/keyboard_*.png"
