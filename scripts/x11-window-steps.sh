# shellcheck shell=bash
# Steps shared by the scripts that drive the real window under a virtual X
# server; sourced, not run. The caller defines fail() (message, then exit 1)
# and sets `build` to its build folder before using them.
# shellcheck disable=SC2154 # build is the caller's

app_pid=""

# The start of a script that drives the window on a 1400x1000 screen (or
# BORNELLE_SCREEN, e.g. 1366x768): sets
# root (the checkout), build (from $1, default build), out (its pictures) and
# tmp (removed, with the program stopped, when the script ends), then runs
# the script again inside Xvfb.
start_window_script() {
  root=$PWD
  build=$(cd "${1:-build}" && pwd)
  out=${SCREENSHOT_DIR:-$build/screenshots}
  mkdir -p "$out"
  run_inside_xvfb "${BORNELLE_SCREEN:-1400x1000}x24" "$0" "$build"
  tmp=$(mktemp -d)
  trap 'stop_app; rm -rf "$tmp"' EXIT
}

# Runs the calling script again inside a fresh virtual X server (a screen of
# $1, e.g. 1400x1000x24) with the remaining arguments; returns at once when
# already inside one.
run_inside_xvfb() {
  local screen=$1
  shift
  if [ -z "${BORNELLE_INSIDE_XVFB:-}" ]; then
    export BORNELLE_INSIDE_XVFB=1
    # -r: no key repeat, which a busy machine would turn one press into.
    exec xvfb-run -a -s "-screen 0 $screen -r" bash "$@"
  fi
}

# Starts a program in the background, its output in $1; its id in app_pid.
start_app() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
  app_pid=$!
}

# Ends the program start_app left running, if any (for an exit trap).
stop_app() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || true; fi
}

# The id of a visible window whose whole name is $1, once there is one;
# gives up after $2 seconds (20 unless told) or when the program has ended.
wait_window() {
  local title=$1 tenths=$((${2:-20} * 10)) id=""
  for _ in $(seq "$tenths"); do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    if [ -n "$app_pid" ]; then kill -0 "$app_pid" 2>/dev/null || return 1; fi
    sleep 0.1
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

# Closes window $1 as a window manager would and waits up to $2 tenths of a
# second for the program to end; fails when it outlives that or ends with a
# code other than zero.
close_window() {
  local id=$1 tenths=$2 status=0
  "${x11_close:-$build/bin/bornelle-x11-close}" "$id"
  for _ in $(seq "$tenths"); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app_pid" 2>/dev/null; then
    stop_app
    fail "the program was still running $((tenths / 10)) s after its window closed"
  fi
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "the program exited with $status"
}

# Waits up to 30 s for file $1 to be there with some content.
wait_file() {
  for _ in $(seq 150); do [ -s "$1" ] && return 0; sleep 0.2; done
  return 1
}

# A copy of the samples in $tmp/rapports (its path in `data`), and a per-user
# folder and home of the run's own for the program.
prepare_reports() {
  data="$tmp/rapports"
  mkdir -p "$data"
  cp -r "$root"/samples/* "$data/"
  export LOCALAPPDATA="$tmp/local" HOME="$tmp/home"
  mkdir -p "$LOCALAPPDATA" "$HOME"
}
