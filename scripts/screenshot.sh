#!/usr/bin/env bash
# Starts the real window under a virtual X server with a fresh per-user
# folder, waits for it, types into it, saves a picture of it and closes it.
# Fails when the window never appears, the program exits non-zero, or the
# picture is blank. Usage: scripts/screenshot.sh [BUILD_DIR] (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${1:-build}" && pwd)
out=${SCREENSHOT_DIR:-$build/screenshots}
mkdir -p "$out"

if [ -z "${BORNELLE_INSIDE_XVFB:-}" ]; then
  export BORNELLE_INSIDE_XVFB=1
  exec xvfb-run -a -s "-screen 0 1400x1000x24" bash "$0" "$build"
fi

tmp=$(mktemp -d)
app_pid=""
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() { echo "screenshot: $*" >&2; exit 1; }

# The window's id once a window of that exact title is mapped, or nothing.
wait_window() {
  local title=$1 tries=${2:-100} id=""
  for _ in $(seq "$tries"); do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# A picture of a single colour (or nearly) means nothing was painted.
check_not_blank() {
  local png=$1 spread
  [ -s "$png" ] || fail "no picture at $png"
  spread=$(convert "$png" -colorspace Gray -format "%[fx:standard_deviation]" info:)
  awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || fail "blank picture $png (spread $spread)"
}

export LOCALAPPDATA="$tmp/local" HOME="$tmp/home"
mkdir -p "$LOCALAPPDATA" "$HOME"
"$build/bin/Bornelle" >"$tmp/stdout.log" 2>&1 &
app_pid=$!

win=$(wait_window "Bornelle 1.3.3") || { cat "$tmp/stdout.log" >&2; fail "the window never appeared"; }
xdotool windowfocus --sync "$win"
sleep 1 # the two deferred steps (600 and 800 ms) have run
# The first field has the focus: what is typed must show in the picture.
xdotool type --delay 20 "Benslimane"
sleep 0.3
import -window "$win" "$out/main_window.png"
check_not_blank "$out/main_window.png"

"$build/bin/bornelle-x11-close" "$win"
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the window did not close"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || { cat "$tmp/stdout.log" >&2; fail "Bornelle exited with $status"; }
grep -q "Benslimane" "$LOCALAPPDATA/Bornelle/cadastre.json" || fail "the typed reference was not saved"
echo "screenshot: $out/main_window.png"
