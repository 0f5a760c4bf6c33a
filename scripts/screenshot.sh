#!/usr/bin/env bash
# Starts the real window under a virtual X server with a fresh per-user
# folder, waits for it, types into it, saves a picture of it and closes it.
# Fails when the window never appears, the program exits non-zero, or the
# picture is blank. Usage: scripts/screenshot.sh [BUILD_DIR] (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/x11-window-steps.sh
start_window_script "${1:-build}"

fail() { echo "screenshot: $*" >&2; [ -f "$tmp/stdout.log" ] && cat "$tmp/stdout.log" >&2; exit 1; }

export LOCALAPPDATA="$tmp/local" HOME="$tmp/home"
mkdir -p "$LOCALAPPDATA" "$HOME"
start_app "$tmp/stdout.log" "$build/bin/Bornelle"

win=$(wait_window "Bornelle 1.3.3") || fail "the window never appeared"
xdotool windowfocus --sync "$win"
sleep 1 # the two deferred steps (600 and 800 ms) have run
# The first field has the focus: what is typed must show in the picture.
xdotool type --delay 20 "Benslimane"
sleep 0.3
import -window "$win" "$out/main_window.png"
check_not_blank "$out/main_window.png"

close_window "$win" 50
grep -q "Benslimane" "$LOCALAPPDATA/Bornelle/cadastre.json" || fail "the typed reference was not saved"
echo "screenshot: $out/main_window.png"
