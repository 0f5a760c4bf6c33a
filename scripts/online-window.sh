#!/usr/bin/env bash
# Runs the real window under Xvfb against a stand-in online service on the
# loopback interface: the first start shows the maintenance notice and one
# announcement (their pictures are saved), OK confirms the announcement; a
# second start shows nothing; a start closed before its 600 ms step asks
# nothing and ends at once; closing the window while a request waits on a
# service that never answers still ends the program at once.
#
#   bash scripts/online-window.sh [BUILD_DIR]   (pictures in BUILD_DIR/online-window)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${1:-build-tests}
BIN="$PWD/$BUILD_DIR/bin"
OUT="$PWD/$BUILD_DIR/online-window"
build="$PWD/$BUILD_DIR"
. scripts/x11-window-steps.sh

fail() { echo "online-window: $*" >&2; exit 1; }

# Saves a picture of a window and fails when it is blank.
picture() {
  local id=$1 file=$2
  sleep 0.4 # let the window paint
  import -window "$id" "$file"
  local colours
  colours=$(identify -format '%k' "$file")
  [ "$colours" -gt 8 ] || fail "picture $file looks blank ($colours colours)"
}

press_return() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  xdotool key --clearmodifiers Return
}

start_service() { # dir [--silent]
  rm -f "$1/port"
  "$BIN/bornelle-fake-service" --dir "$@" &
  for _ in $(seq 1 100); do
    [ -s "$1/port" ] && return 0
    sleep 0.05
  done
  fail "the stand-in service did not start"
}

use_service() { # port timeout
  mkdir -p "$WORK/user/Bornelle"
  printf '{"online_api":{"base_url":"http://127.0.0.1:%s","enabled":true,"timeout_seconds":%s}}\n' \
    "$1" "$2" > "$WORK/user/Bornelle/settings.override.json"
}

[ -x "$BIN/Bornelle" ] || fail "build $BUILD_DIR first"
run_inside_xvfb 1280x900x24 "$0" "$BUILD_DIR"

WORK=$(mktemp -d)
SERVICE_PIDS=()
cleanup() {
  stop_app
  for p in "${SERVICE_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$OUT"
export LOCALAPPDATA="$WORK/user"
unset QT_QPA_PLATFORM

SERVICE="$WORK/service"
mkdir -p "$SERVICE"
cat > "$SERVICE/policy.json" <<'JSON'
{"maintenance": true,
 "announcements": [{"id": 12, "title": "Nouveau barème <VIRARU> 2027",
   "body": "Les réquisitions déposées à partir du 1er mars suivent le nouveau barème.\n\nDétails : voir la vidéo.",
   "media_url": "https://www.example.org/videos/bareme-2027", "media_type": "video", "frequency_hours": 24}]}
JSON
start_service "$SERVICE"
SERVICE_PIDS+=($!)
use_service "$(cat "$SERVICE/port")" 5

# A start closed at once, before the 600 ms step: nothing is asked.
start_app "$WORK/run0.out" "$BIN/Bornelle"
main_id=$(wait_window "Bornelle 1.3.3" 15) || fail "the main window never appeared"
close_window "$main_id" 10
[ ! -s "$SERVICE/requests.log" ] || fail "a start closed at once still asked: $(cat "$SERVICE/requests.log")"

# First start: maintenance notice, then the announcement.
start_app "$WORK/run1.out" "$BIN/Bornelle"
main_id=$(wait_window "Bornelle 1.3.3" 15) || fail "the main window never appeared"
notice=$(wait_window "Maintenance" 15) || fail "no maintenance notice"
picture "$notice" "$OUT/maintenance.png"
press_return "$notice"
dialog=$(wait_window "Nouveau barème <VIRARU> 2027" 15) || fail "no announcement dialog"
picture "$dialog" "$OUT/announcement.png"
press_return "$dialog"
for _ in $(seq 1 50); do
  grep -q '"event_type":"impression"' "$SERVICE/events.log" 2>/dev/null && break
  sleep 0.1
done
grep -q '"announcement_id":12,"mid":"[0-9A-F]\{32\}","event_type":"impression"' "$SERVICE/events.log" \
  || fail "no impression event reached the service"
grep -q '"12"' "$WORK/user/Bornelle/online/announcement_seen.json" || fail "the seen-file holds no entry for 12"
close_window "$main_id" 50

# Second start: the maintenance is over and the announcement was confirmed.
sed -i 's/"maintenance": true/"maintenance": false/' "$SERVICE/policy.json"
: > "$SERVICE/requests.log"
start_app "$WORK/run2.out" "$BIN/Bornelle"
main_id=$(wait_window "Bornelle 1.3.3" 15) || fail "the main window never appeared (second start)"
for _ in $(seq 1 50); do
  grep -q '/v1/updates/latest' "$SERVICE/requests.log" 2>/dev/null && break
  sleep 0.1
done
grep -q '/v1/policy' "$SERVICE/requests.log" || fail "the second start asked no policy"
sleep 1
others=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$main_id" | while read -r w; do
  xdotool getwindowname "$w"; done | grep -v '^$' || true)
[ -z "$others" ] || fail "the second start showed: $others"
picture "$main_id" "$OUT/second-start.png"
close_window "$main_id" 50

# A service that accepts and never answers, with a long time-out: the window
# still closes and the program ends at once.
SILENT="$WORK/silent"
mkdir -p "$SILENT"
start_service "$SILENT" --silent
SERVICE_PIDS+=($!)
use_service "$(cat "$SILENT/port")" 60
start_app "$WORK/run3.out" "$BIN/Bornelle"
main_id=$(wait_window "Bornelle 1.3.3" 15) || fail "the main window never appeared (silent service)"
sleep 1.5 # both requests are now waiting
close_window "$main_id" 20

echo "online-window: ok; pictures in $OUT"
