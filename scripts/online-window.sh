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

if [ "${1:-}" = "--inside" ]; then
  shift
  INSIDE=1
else
  INSIDE=0
fi
BUILD_DIR=${1:-build-tests}
BIN="$PWD/$BUILD_DIR/bin"
OUT="$PWD/$BUILD_DIR/online-window"

fail() { echo "online-window: $*" >&2; exit 1; }

# Waits up to 15 s for a window whose whole name is $1; prints its id.
wait_window() {
  local id=""
  for _ in $(seq 1 150); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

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

# Closes the main window like a window manager would; waits for the exit.
close_and_wait() {
  local id=$1 pid=$2 limit_tenths=$3
  "$BIN/bornelle-x11-close" "$id"
  for _ in $(seq 1 "$limit_tenths"); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" || fail "the program ended with code $?"
      return 0
    fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  fail "the program was still running $((limit_tenths / 10)) s after its window closed"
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

if [ "$INSIDE" = 0 ]; then
  [ -x "$BIN/Bornelle" ] || fail "build $BUILD_DIR first"
  exec xvfb-run -a -s "-screen 0 1280x900x24" bash "$0" --inside "$BUILD_DIR"
fi

WORK=$(mktemp -d)
SERVICE_PIDS=()
cleanup() {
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
"$BIN/Bornelle" > "$WORK/run0.out" 2>&1 &
app=$!
main_id=$(wait_window "Bornelle 1.3.3") || fail "the main window never appeared"
close_and_wait "$main_id" "$app" 10
[ ! -s "$SERVICE/requests.log" ] || fail "a start closed at once still asked: $(cat "$SERVICE/requests.log")"

# First start: maintenance notice, then the announcement.
"$BIN/Bornelle" > "$WORK/run1.out" 2>&1 &
app=$!
main_id=$(wait_window "Bornelle 1.3.3") || fail "the main window never appeared"
notice=$(wait_window "Maintenance") || fail "no maintenance notice"
picture "$notice" "$OUT/maintenance.png"
press_return "$notice"
dialog=$(wait_window "Nouveau barème <VIRARU> 2027") || fail "no announcement dialog"
picture "$dialog" "$OUT/announcement.png"
press_return "$dialog"
for _ in $(seq 1 50); do
  grep -q '"event_type":"impression"' "$SERVICE/events.log" 2>/dev/null && break
  sleep 0.1
done
grep -q '"announcement_id":12,"mid":"[0-9A-F]\{32\}","event_type":"impression"' "$SERVICE/events.log" \
  || fail "no impression event reached the service"
grep -q '"12"' "$WORK/user/Bornelle/online/announcement_seen.json" || fail "the seen-file holds no entry for 12"
close_and_wait "$main_id" "$app" 50

# Second start: the maintenance is over and the announcement was confirmed.
sed -i 's/"maintenance": true/"maintenance": false/' "$SERVICE/policy.json"
: > "$SERVICE/requests.log"
"$BIN/Bornelle" > "$WORK/run2.out" 2>&1 &
app=$!
main_id=$(wait_window "Bornelle 1.3.3") || fail "the main window never appeared (second start)"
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
close_and_wait "$main_id" "$app" 50

# A service that accepts and never answers, with a long time-out: the window
# still closes and the program ends at once.
SILENT="$WORK/silent"
mkdir -p "$SILENT"
start_service "$SILENT" --silent
SERVICE_PIDS+=($!)
use_service "$(cat "$SILENT/port")" 60
"$BIN/Bornelle" > "$WORK/run3.out" 2>&1 &
app=$!
main_id=$(wait_window "Bornelle 1.3.3") || fail "the main window never appeared (silent service)"
sleep 1.5 # both requests are now waiting
close_and_wait "$main_id" "$app" 20

echo "online-window: ok; pictures in $OUT"
