#!/usr/bin/env bash
# Whole-process timings of the window program under Xvfb, without any
# service and with a service that accepts and never answers (time-out 30 s):
# the time from the start to the main window being mapped (polled every
# 5 ms, close to its first paint), and the time from asking the window to
# close, 2 s after it appeared (both requests then waiting), to the process
# being gone. Medians of RUNS runs (default 7).
#
#   bash bench/online_window_bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${2:-${1:-build-bench}}
BIN="$PWD/$BUILD_DIR/bin"
RUNS=${RUNS:-7}

if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" bash "$0" --inside "$BUILD_DIR"
fi

WORK=$(mktemp -d)
svc=""
cleanup() { [ -n "$svc" ] && kill "$svc" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
unset QT_QPA_PLATFORM
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

mkdir -p "$WORK/silent"
"$BIN/bornelle-fake-service" --dir "$WORK/silent" --silent &
svc=$!
for _ in $(seq 1 100); do [ -s "$WORK/silent/port" ] && break; sleep 0.05; done
port=$(cat "$WORK/silent/port")

measure() { # label override-json
  local label=$1 override=$2 show=() gone=()
  for i in $(seq 1 "$RUNS"); do
    local user="$WORK/user-$label-$i"
    mkdir -p "$user/Bornelle"
    [ -n "$override" ] && echo "$override" > "$user/Bornelle/settings.override.json"
    local t0 id="" t1
    t0=$(now_ms)
    LOCALAPPDATA="$user" "$BIN/Bornelle" > "$user/out.txt" 2>&1 &
    local app=$!
    while [ -z "$id" ]; do
      id=$(xdotool search --onlyvisible --name '^Bornelle 1.3.3$' 2>/dev/null | head -n1 || true)
      [ -z "$id" ] && sleep 0.005
    done
    t1=$(now_ms)
    show+=($((t1 - t0)))
    sleep 2
    local t2
    t2=$(now_ms)
    "$BIN/bornelle-x11-close" "$id"
    while kill -0 "$app" 2>/dev/null; do sleep 0.005; done
    gone+=($(( $(now_ms) - t2 )))
    wait "$app" || true
  done
  echo "$label: window shown after $(printf '%s\n' "${show[@]}" | median) ms (runs: ${show[*]});" \
       "process gone $(printf '%s\n' "${gone[@]}" | median) ms after the close (runs: ${gone[*]})"
}

measure "no-service" ""
measure "silent-service" "{\"online_api\":{\"base_url\":\"http://127.0.0.1:$port\",\"enabled\":true,\"timeout_seconds\":30}}"
