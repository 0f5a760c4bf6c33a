#!/usr/bin/env bash
# What a screen reader hears of the window: starts a private session bus
# (the accessibility bus and its registry come with it) inside a virtual X
# server, runs the program with Qt's AT-SPI bridge on, adds two reports
# through the file dialog with the keyboard, then reads the accessibility
# tree and the objects Tab gives the focus to, and checks the names of the
# reference fields, both determination lists and the jobs table's rows.
# Needs no desktop session. Usage: scripts/window-atspi.sh [BUILD_DIR].
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${BORNELLE_INSIDE_DBUS:-}" ]; then
  export BORNELLE_INSIDE_DBUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi
. scripts/x11-window-steps.sh
start_window_script "${1:-build}"
fail() {
  echo "window-atspi: $*" >&2
  [ -f "$tmp/stdout.log" ] && tail -20 "$tmp/stdout.log" >&2
  exit 1
}

prepare_reports
start_app "$tmp/stdout.log" env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 PATH=/usr/bin:/bin \
  "$build/bin/Bornelle"
win=$(wait_window "Bornelle 1.3.3") || fail "the window never appeared"
xdotool windowfocus --sync "$win"
sleep 0.5

xdotool key ctrl+o
dialog=$(wait_window "Fichiers HTML — Fermeture des boucles") || fail "the file dialog never opened"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 10 "\"$data/fermeture_parcelle_ouest.html\" \"$data/fermeture_reseau_nord.html\""
xdotool key Return
sleep 1
xdotool windowfocus --sync "$win"
sleep 0.3

# From "Service cadastre", where the window starts, 13 presses of Tab pass
# the form, ①, "Ajouter…", "Vider" and the table to the first row's list
# and remove button.
a=fermeture_parcelle_ouest.html b=fermeture_reseau_nord.html
/usr/bin/python3 scripts/atspi_names.py Bornelle 13 \
  "text=Service cadastre" "text=Propriété dite" "text=Nature affaire" "text=Réquisition" \
  "text=Titre" "text=SD" "text=N°" \
  "combo box=①  Détermination" "combo box=②  Fichiers HTML" \
  "table cell=$a" "table cell=Détermination de $a" "table cell=Retirer $a" \
  "table cell=Détermination de $b" "table cell=Retirer $b" \
  "focus:text=Propriété dite" "focus:combo box=①  Détermination" \
  "focus:combo box=Détermination de $a" "focus:push button=Retirer $a" ||
  fail "names missing in the accessibility tree"
close_window "$win" 50
echo "window-atspi: every name read through AT-SPI"
