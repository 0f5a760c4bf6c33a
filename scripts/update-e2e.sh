#!/usr/bin/env bash
# The whole update, on this machine: an installation of Bornelle 1.3.3 laid
# out by cmake --install in a temporary folder, a loopback HTTPS service
# (its authority made at run time) offering later releases, each release a
# fake Inno installer whose payload is a real installation of that version
# of the program (Bornelle-1.4.x of the test build), and the program itself
# accepting the offer through its test answers; Trellin does the rest.
#   1. 1.3.3 takes 1.4.0: download, verification, job, the updater started
#      from its copy, the program gone, the installer run with its switches,
#      the smoke test, last_good.json at 1.4.0, 1.4.0 started again;
#   2. 1.4.0 takes 1.4.1, whose settings are broken: its smoke test fails,
#      1.4.0 is put back and started, says so once, and is offered 1.4.1
#      only for the manual download;
#   3. _internal removed and a repair_request.json: the start repairs, the
#      last good version is installed again;
#   4. Trellin killed during the installation of 1.4.2: the next start
#      repairs, and 1.4.2 is offered again only for the manual download;
#   5. an installer whose bytes are not the announced ones is refused.
# With --wine, the Windows programs of WINDOWS_BUILD_DIR (default
# build-windows) do the same in a fresh Wine prefix: the installation under
# C:\Program Files\Bornelle, the per-user folder the one Wine's shell gives
# its user "Hélène", the service (a program of BUILD_DIR) reached through
# Schannel, every installer signed with osslsigncode by a certificate made
# here so that the signature check runs for real; two more scenarios:
#   6. an unsigned installer is refused (NotSigned);
#   7. a signed installer changed afterwards is refused (HashMismatch).
# One line per step; the run stops at the first step that differs. Every
# per-user folder is a temporary one, ports come from the system.
#   bash scripts/update-e2e.sh [--wine] [BUILD_DIR]   a Debug build with the tests (default build-tests)
# UPDATE_E2E_KEEP=1 keeps the temporary folder of a failed run.
set -euo pipefail
cd "$(dirname "$0")/.."

WINE=0
if [ "${1:-}" = --wine ]; then
  WINE=1
  shift
  # Qt draws offscreen, but Wine's own windows (Qt's event window among
  # them) need a display: a virtual one when there is none.
  if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a bash "$0" --wine "$@"
  fi
fi
BUILD_DIR=${1:-build-tests}
build="$PWD/$BUILD_DIR"
BIN="$build/bin"     # the service
PROGRAMS="$BIN"      # the programs under test
X=""                 # their file names' ending
if [ "$WINE" = 1 ]; then
  build="$PWD/${WINDOWS_BUILD_DIR:-build-windows}"
  PROGRAMS="$build/bin"
  X=".exe"
fi
for program in Bornelle Bornelle-1.4.0 Bornelle-1.4.1 Bornelle-1.4.2 Trellin fake_installer; do
  [ -x "$PROGRAMS/$program$X" ] || { echo "update-e2e: $PROGRAMS/$program$X is missing: build $build with the tests" >&2; exit 1; }
done
[ -x "$BIN/bornelle-fake-service" ] || { echo "update-e2e: $BIN/bornelle-fake-service is missing: build $BUILD_DIR with the tests" >&2; exit 1; }

W=$(mktemp -d "${TMPDIR:-/tmp}/update-e2e.XXXXXX")
if [ "$WINE" = 1 ]; then
  command -v osslsigncode >/dev/null || { echo "update-e2e: osslsigncode is missing: run scripts/install-deps.sh" >&2; exit 1; }
  started=$(date +%s.%N)
  source scripts/wine-prefix.sh
  printf 'update-e2e: Wine prefix made in %.1f s\n' "$(echo "$(date +%s.%N) - $started" | bc)"
  INSTALL="$WINEPREFIX/drive_c/Program Files/Bornelle"
  USER_DIR="$wine_user_dir/AppData/Local/Bornelle" # where Wine's shell puts its user's local folder
else
  INSTALL="$W/Program Files/Bornelle"
  USER_DIR="$W/Users/Jérôme Dupont/AppData/Local/Bornelle" # blanks and accents, as on Windows
fi
UPDATES="$USER_DIR/updates"
CACHE="$UPDATES/cache"
SERVICE="$W/service"
RECORD="$W/record.jsonl"         # what the programs did (their test record)
CALLS="$W/installer_calls.jsonl" # every installer's command line
SERVICE_PID=""
APP_PID=""
failed=1

cleanup() {
  if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then kill "$APP_PID" 2>/dev/null || true; fi
  if [ -n "$SERVICE_PID" ]; then kill "$SERVICE_PID" 2>/dev/null || true; fi
  # A relaunched program or an updater still at work ends by itself (test
  # answers and quit timer); wait for them before the folder goes.
  for _ in $(seq 100); do quiet && break; sleep 0.1; done
  if [ "$failed" = 1 ] && [ -n "${UPDATE_E2E_KEEP:-}" ]; then
    echo "update-e2e: kept in $W"
    [ "$WINE" = 0 ] || { cp -a "$USER_DIR" "$W/user-folder" 2>/dev/null || true; }
  else
    rm -rf "$W"
  fi
  if [ "$WINE" = 1 ]; then wine_prefix_finish; fi
}
trap cleanup EXIT

# A path as the programs see it: under Wine, C:\ for the prefix's drive_c
# and Z:\ for the rest of this machine.
win() {
  if [ "$WINE" = 0 ]; then
    printf '%s' "$1"
  elif [[ "$1" == "$WINEPREFIX/drive_c/"* ]]; then
    local rest=${1#"$WINEPREFIX/drive_c/"}
    printf 'C:\\%s' "${rest//\//\\}"
  else
    printf 'Z:%s' "${1//\//\\}"
  fi
}
# Runs a program of the run: under Wine through the loader.
host() { if [ "$WINE" = 1 ]; then wine "$@"; else "$@"; fi; }

if [ "$WINE" = 0 ]; then
  # The programs' per-user folders, all inside the run's folder. Wine takes
  # its own from the prefix's user profile, whatever these say.
  LOCALAPPDATA=$(dirname "$USER_DIR")
  export LOCALAPPDATA HOME="$W/home" XDG_RUNTIME_DIR="$W/run"
  export XDG_CONFIG_HOME="$W/xdg/config" XDG_CACHE_HOME="$W/xdg/cache" XDG_DATA_HOME="$W/xdg/data"
  mkdir -p "$LOCALAPPDATA" "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
  GUARD="$XDG_RUNTIME_DIR/Local_Bornelle-Trellin-$(id -u).lock"
fi
export QT_QPA_PLATFORM=offscreen
unset BORNELLE_RESOURCES_DIR TRELLIN_TEST_KILL_AT
# Test builds only: the programs' record and answers, a quit once both
# online steps are over and no dialog is open, Trellin without its fixed
# pauses.
BORNELLE_TEST_RECORD=$(win "$RECORD")
FAKE_INSTALLER_RECORD=$(win "$CALLS")
export BORNELLE_TEST_RECORD BORNELLE_TEST_ANSWERS=1 BORNELLE_TEST_QUIT_AFTER_MS=1000
export TRELLIN_TEST_PAUSE_SCALE=0 FAKE_INSTALLER_RECORD

ok() { printf 'update-e2e: ok    %-26s %s\n' "$1" "$2"; }
fail() {
  printf 'update-e2e: FAIL  %-26s %s\n' "$1" "$2"
  if [ -n "$SERVICE_PID" ] && ! kill -0 "$SERVICE_PID" 2>/dev/null; then
    local status=0
    wait "$SERVICE_PID" || status=$?
    echo "update-e2e: the service had ended, with status $status; its output:" >&2
    tail -5 "$W/service.out" >&2 || true
    SERVICE_PID=""
  fi
  exit 1
}
# expect STEP DETAIL COMMAND...: one line, and the end of the run when COMMAND fails.
expect() {
  local step=$1 detail=$2
  shift 2
  if "$@"; then ok "$step" "$detail"; else fail "$step" "$detail"; fi
}
wait_until() { # tenths command...
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

# A Windows program of this run (a process of this prefix) whose command
# line holds that name.
wine_running() { # name
  python3 - "$WINEPREFIX" "$1" <<'PY'
import os, sys
prefix, name = ("WINEPREFIX=" + sys.argv[1]).encode(), sys.argv[2].encode()
for pid in filter(str.isdigit, os.listdir("/proc")):
    if int(pid) == os.getpid():  # this query names the program too
        continue
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            if name not in f.read():
                continue
        with open(f"/proc/{pid}/environ", "rb") as f:
            if prefix in f.read().split(b"\0"):
                sys.exit(0)
    except OSError:
        pass
sys.exit(1)
PY
}
# Trellin's guard is a lock of the open file, which flock(1) does not see; a
# record-lock query (F_GETLK) does, and takes nothing. On Windows it is a
# named mutex: the updater is idle when no Trellin.exe runs.
updater_idle() {
  if [ "$WINE" = 1 ]; then
    ! wine_running Trellin.exe
    return
  fi
  [ ! -e "$GUARD" ] || python3 - "$GUARD" <<'PY'
import fcntl, struct, sys
with open(sys.argv[1], "rb") as f:
    query = struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 0, 0)
    answer = fcntl.fcntl(f, fcntl.F_GETLK, query)
sys.exit(0 if struct.unpack("hhqqi", answer)[0] == fcntl.F_UNLCK else 1)
PY
}
# The record's lines since the scenario began, filtered by a jq condition.
events() { tail -n +"$((MARK + 1))" "$RECORD" 2>/dev/null | jq -c "select($1)"; }
has_event() { [ -n "$(events "$1")" ]; }
# A program of this run still at work: started, not ended, still there.
program_running() {
  if [ "$WINE" = 1 ]; then
    wine_running Bornelle.exe
    return
  fi
  local pid
  for pid in $(jq -r 'select(.event == "start") | .pid' "$RECORD" 2>/dev/null); do
    if ! jq -e --argjson p "$pid" 'select(.event == "exit" and .pid == $p)' "$RECORD" >/dev/null 2>&1 \
      && kill -0 "$pid" 2>/dev/null; then
      return 0
    fi
  done
  return 1
}
quiet() { updater_idle && ! program_running; }
trellin_log() { cat "$UPDATES"/logs/updater-*.log 2>/dev/null || true; }
app_log() { cat "$USER_DIR/logs/bornelle.log" 2>/dev/null || true; }
in_trellin_log() { trellin_log | grep -qF -- "$1"; }
in_app_log() { app_log | grep -qF -- "$1"; }
json() { jq -r "$2" "$1" 2>/dev/null; }
# Arguments as Trellin's log shows them: quoted when they hold a blank.
shown() {
  local out="" arg
  for arg in "$@"; do
    [[ "$arg" == *" "* ]] && arg="\"$arg\""
    out+="${out:+ }$arg"
  done
  printf '%s' "$out"
}
sha() { sha256sum "$1" | cut -d' ' -f1; }

lines() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }
# A fresh page for each scenario: the logs and record seen so far are set aside.
scenario() {
  echo "update-e2e: --- $1"
  SCENARIO=$((${SCENARIO:-0} + 1))
  mkdir -p "$W/logs/$SCENARIO"
  mv "$UPDATES"/logs/updater-*.log "$W/logs/$SCENARIO/" 2>/dev/null || true
  mv "$USER_DIR/logs/bornelle.log" "$W/logs/$SCENARIO/" 2>/dev/null || true
  MARK=$(lines "$RECORD")
  CALLS_MARK=$(lines "$CALLS")
}
installer_calls() { tail -n +"$((CALLS_MARK + 1))" "$CALLS" 2>/dev/null || true; }

# A release's installer: the fake installer with its trailer (payload: the
# folder of that release), so that each has its own bytes and hash; under
# Wine signed afterwards unless asked not to.
make_installer() { # target release-folder [unsigned]
  local text
  text=$(jq -cn --arg tree "$(win "$2")" '{payload: {tree: $tree}}')
  mkdir -p "$(dirname "$1")"
  { cat "$PROGRAMS/fake_installer$X"; printf '%s\n%010d FAKE-RELEASE\n' "$text" "${#text}"; } >"$1"
  chmod 755 "$1"
  if [ "$WINE" = 1 ] && [ "${3:-}" != unsigned ]; then
    osslsigncode sign -certs "$W/signing/cert.pem" -key "$W/signing/key.pem" -h sha256 -n "Bornelle" \
      -in "$1" -out "$1.signed" >/dev/null
    mv "$1.signed" "$1"
  fi
}
# One byte of the program's code changed, after it was signed.
tamper() { # file
  local offset=$((0x400 + 16)) byte # inside .text in MinGW's layout, outside the signature
  byte=$(od -An -tu1 -j "$offset" -N1 "$1" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$1" bs=1 seek="$offset" conv=notrunc status=none
}

# The service's offer: a release of the service's files with its real SHA-256.
offer() { # version
  local file="$SERVICE/files/Bornelle_Setup_$1.exe"
  printf '{"version":"%s","url":"%s/files/Bornelle_Setup_%s.exe","sha256":"%s","notes":"Bornelle %s.","auto_update":true}' \
    "$1" "$BASE" "$1" "$(sha "$file")" "$1" >"$SERVICE/latest.json.tmp"
  mv "$SERVICE/latest.json.tmp" "$SERVICE/latest.json"
}

# Starts the installed program; its process id in APP_PID.
# Starts the installed program; its process id here in APP_PID, its own
# (as the record and the job file show it) in FIRST_PID.
start_program() { # [NAME=VALUE...] for its environment
  local before
  before=$(plain_starts)
  if [ "$WINE" = 1 ]; then
    env "$@" wine "$INSTALL/Bornelle.exe" >>"$W/program.out" 2>&1 &
  else
    env "$@" "$INSTALL/Bornelle" >>"$W/program.out" 2>&1 &
  fi
  APP_PID=$!
  wait_until 300 started_since "$before" || fail "start" "the program did not start"
  FIRST_PID=$(jq -r 'select(.event == "start" and .args == []) | .pid' "$RECORD" | sed -n "$((before + 1))p")
}
plain_starts() { jq -c 'select(.event == "start" and .args == [])' "$RECORD" 2>/dev/null | wc -l; }
started_since() { [ "$(plain_starts)" -gt "$1" ]; }
program_gone() { ! kill -0 "$APP_PID" 2>/dev/null; }
program_ends() { # tenths; the exit code in APP_CODE
  local tenths=$1
  APP_CODE=""
  wait_until "$tenths" program_gone || return 1
  APP_CODE=0
  wait "$APP_PID" || APP_CODE=$?
  APP_PID=""
}
# Starts without arguments of that version recorded after the start of the
# program this scenario last started (FIRST_PID): a program of the scenario
# started before it is never taken for the one Trellin started again.
later_starts() { # version
  tail -n +"$((MARK + 1))" "$RECORD" 2>/dev/null | jq -c -s --argjson p "${FIRST_PID:-0}" --arg v "$1" '
    (map(.event == "start" and .pid == $p) | index(true)) as $i
    | .[(if $i == null then 0 else $i + 1 end):][]
    | select(.event == "start" and .args == [] and .version == $v)'
}
has_later_start() { [ -n "$(later_starts "$1")" ]; }
# The program Trellin started again: a start without arguments after the
# smoke test, then its end by the quit timer; its process id in RELAUNCH_PID.
relaunched() { # version
  wait_until 200 has_later_start "$1" || return 1
  RELAUNCH_PID=$(later_starts "$1" | tail -n1 | jq -r .pid)
  wait_until 200 has_event ".event == \"exit\" and .pid == $RELAUNCH_PID"
}
smoke_of() { # version code: a smoke run expecting that version, by that version, gave that code
  local pid
  pid=$(events ".event == \"start\" and .version == \"$1\" and .args == [\"--update-smoke-test\",\"--expect-version\",\"$1\"]" |
    head -n1 | jq -r .pid)
  [ -n "$pid" ] && has_event ".event == \"smoke\" and .pid == $pid and .code == $2"
}
SWITCHES="/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /FORCECLOSEAPPLICATIONS"
installer_ran() { # installer: Trellin ran it silently into the installation, and it got those switches
  # shellcheck disable=SC2086 # the switches are words
  in_trellin_log "Inno : $(shown "$(win "$1")" $SWITCHES "/DIR=$(win "$INSTALL")")" &&
    installer_calls | jq -e --arg dir "/DIR=$(win "$INSTALL")" \
      'select(. == ["/VERYSILENT","/SUPPRESSMSGBOXES","/NORESTART","/CLOSEAPPLICATIONS","/FORCECLOSEAPPLICATIONS",$dir])' \
      >/dev/null
}
installed_version_is() { host "$INSTALL/Bornelle$X" --update-smoke-test --expect-version "$1" >/dev/null 2>&1; }

# ---- the releases, the installation, the service

if [ "$WINE" = 1 ]; then
  # A release's programs carry no debugging symbols: each copy is a tenth
  # of the size.
  cmake --install "$build" --prefix "$INSTALL" --strip >/dev/null
  # The certificate every installer is signed with (self-signed, as the
  # releases' own); its SHA-256 thumbprint is the one publisher every
  # installation (and so every release) pins.
  mkdir -p "$W/signing"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Bornelle Test Signing" \
    -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
    -keyout "$W/signing/key.pem" -out "$W/signing/cert.pem" 2>/dev/null
  SIGNER_THUMBPRINT=$(openssl x509 -in "$W/signing/cert.pem" -noout -fingerprint -sha256 | cut -d= -f2 | tr -d :)
  printf '# the test signing certificate\n%s\n' "$SIGNER_THUMBPRINT" >"$INSTALL/_internal/publisher_thumbprints.txt"
else
  cmake --install "$build" --prefix "$INSTALL" >/dev/null
fi
for version in 1.3.3 1.4.0 1.4.1 1.4.2; do
  mkdir -p "$W/releases"
  cp -a "$INSTALL" "$W/releases/$version"
  if [ "$version" != 1.3.3 ] && [ "$WINE" = 1 ]; then
    x86_64-w64-mingw32-strip -o "$W/releases/$version/Bornelle.exe" "$PROGRAMS/Bornelle-$version.exe"
  elif [ "$version" != 1.3.3 ]; then
    cp "$PROGRAMS/Bornelle-$version" "$W/releases/$version/Bornelle"
  fi
done
printf '{ broken' >"$W/releases/1.4.1/_internal/app/config/settings.json"
for version in 1.4.0 1.4.1 1.4.2; do
  make_installer "$SERVICE/files/Bornelle_Setup_$version.exe" "$W/releases/$version"
done
# The installer 1.3.3 came with, still in the cache: the first rollback target.
make_installer "$CACHE/1.3.3/Bornelle_Setup_1.3.3.exe" "$W/releases/1.3.3"

"$BIN/bornelle-fake-service" --dir "$SERVICE" --tls >"$W/service.out" 2>&1 &
SERVICE_PID=$!
wait_until 100 test -s "$SERVICE/port" || fail "service" "the loopback service did not start"
BASE="https://127.0.0.1:$(cat "$SERVICE/port")"
BORNELLE_TEST_CA_FILE=$(win "$SERVICE/ca.pem")
export BORNELLE_TEST_CA_FILE
mkdir -p "$USER_DIR"
printf '{"online_api":{"base_url":"%s","enabled":true,"timeout_seconds":5}}\n' "$BASE" >"$USER_DIR/settings.override.json"
expect "installation" "1.3.3 in $INSTALL, service at $BASE" installed_version_is 1.3.3

# ---- 1. 1.3.3 takes 1.4.0

scenario "1.3.3 accepts 1.4.0"
offer 1.4.0
start_program
wait_until 200 has_event ".event == \"offer\" and .version == \"1.4.0\" and .automatic" \
  || fail "offer" "1.3.3 was not offered 1.4.0 for automatic installation"
ok "offer" "1.4.0, automatic installation, answered \"Installer la mise a jour\""
setup="$CACHE/1.4.0/Bornelle_Setup_1.4.0.exe"
downloaded() { grep -qx "/files/Bornelle_Setup_$1.exe" "$SERVICE/requests.log" && test -f "$2"; }
expect "download" "GET /files/Bornelle_Setup_1.4.0.exe over HTTPS into the cache" \
  wait_until 100 downloaded 1.4.0 "$setup"
expect "verification" "the cached installer has the offered SHA-256" \
  test "$(sha "$setup")" = "$(jq -r .sha256 "$SERVICE/latest.json")"
if [ "$WINE" = 1 ]; then
  # Wine takes the self-signed certificate as trusted; Windows would answer
  # UntrustedRoot, accepted as well for a signed file.
  expect "signature" "WinVerifyTrust ran on the signed installer and accepted it" \
    wait_until 100 in_app_log "Authenticode Valid — WinVerifyTrust HRESULT=0x00000000"
else
  expect "signature" "no Authenticode off Windows: \"Skipped\"" \
    wait_until 100 in_app_log "Authenticode Skipped — Non-Windows"
fi
program_ends 200 || fail "program gone" "1.3.3 still runs after the hand-over"
expect "program gone" "1.3.3 quit once the updater had the job (exit $APP_CODE)" test "$APP_CODE" = 0
wait_until 300 test -f "$UPDATES/pending_job.succeeded.json" || true
job="$UPDATES/pending_job.succeeded.json"
job_ok() {
  [ -f "$job" ] &&
    [ "$(json "$job" 'keys_unsorted | length')" = 17 ] &&
    [ "$(json "$job" '.from_version + " " + .to_version')" = "1.3.3 1.4.0" ] &&
    [ "$(json "$job" .setup_path)" = "$(win "$setup")" ] &&
    [ "$(json "$job" .sha256)" = "$(sha "$setup")" ] &&
    [ "$(json "$job" .install_dir)" = "$(win "$INSTALL")" ] &&
    [ "$(json "$job" .main_exe)" = "$(win "$INSTALL/Bornelle$X")" ] &&
    [ "$(json "$job" .app_pid)" = "$FIRST_PID" ] &&
    [ "$(json "$job" .previous_setup_path)" = "$(win "$CACHE/1.3.3/Bornelle_Setup_1.3.3.exe")" ] &&
    [ "$(json "$job" .previous_sha256)" = "$(sha "$CACHE/1.3.3/Bornelle_Setup_1.3.3.exe")" ]
}
expect "job file" "17 keys, 1.3.3 -> 1.4.0, this installer and folder, rollback to 1.3.3; renamed succeeded" job_ok
JOB_ID=$(json "$job" .job_id)
copy="$UPDATES/updater/$JOB_ID/Trellin$X"
started_from_copy() {
  test -f "$copy" && cmp -s "$copy" "$INSTALL/updater/Trellin$X" &&
    in_app_log "Lancement updater : $(win "$copy") --job $(win "$UPDATES/pending_job.json")" &&
    in_trellin_log "argv=$(shown "$(win "$copy")" --job "$(win "$UPDATES/pending_job.json")")"
}
expect "updater from its copy" "updates/updater/$JOB_ID/Trellin$X --job …, not the installation's" started_from_copy
waited_for() { trellin_log | grep -qE "PID $1 (deja )?termine"; }
expect "updater saw it gone" "Trellin waited for process $FIRST_PID" waited_for "$FIRST_PID"
expect "installer switches" "$SWITCHES /DIR=…" installer_ran "$setup"
expect "smoke test" "Bornelle --update-smoke-test --expect-version 1.4.0 gave 0" smoke_of 1.4.0 0
expect "last_good.json" "1.4.0 with its installer and hash" \
  test "$(json "$UPDATES/last_good.json" '.version + " " + .setup_path + " " + .sha256')" = "1.4.0 $(win "$setup") $(sha "$setup")"
expect "relaunched" "1.4.0 started again without arguments" relaunched 1.4.0
expect "notice" "\"La version 1.4.0 a ete installee.\" at that start" \
  has_event ".event == \"dialog\" and .pid == $RELAUNCH_PID and .text == \"La version 1.4.0 a ete installee.\""
expect "installed" "the installation's smoke test expecting 1.4.0 gives 0" installed_version_is 1.4.0
expect "quiet" "no updater, no program left running" wait_until 100 quiet

# ---- 2. 1.4.0 takes 1.4.1, whose smoke test fails

scenario "1.4.0 accepts 1.4.1, whose settings are broken"
offer 1.4.1
start_program
expect "offer" "1.4.1, automatic installation, accepted" \
  wait_until 200 has_event ".event == \"offer\" and .version == \"1.4.1\" and .automatic"
program_ends 200 || fail "program gone" "1.4.0 still runs after the hand-over"
wait_until 300 test -f "$UPDATES/pending_job.rolled_back.json" || true
setup141="$CACHE/1.4.1/Bornelle_Setup_1.4.1.exe"
expect "installer switches" "the 1.4.1 installer, $SWITCHES /DIR=…" installer_ran "$setup141"
expect "smoke test fails" "Bornelle 1.4.1 --update-smoke-test gave 5 (settings)" smoke_of 1.4.1 5
rolled_back() { in_trellin_log "ROLLBACK : reinstall $(win "$setup") -> $(win "$INSTALL")" && in_trellin_log "Rollback Inno OK"; }
expect "rollback" "the 1.4.0 installer run again into the installation" rolled_back
expect "job file" "renamed rolled_back" test "$(json "$UPDATES/pending_job.rolled_back.json" .to_version)" = 1.4.1
expect "last_good.json" "still 1.4.0 with its installer" \
  test "$(json "$UPDATES/last_good.json" '.version + " " + .setup_path')" = "1.4.0 $(win "$setup")"
expect "relaunched" "1.4.0 started again" relaunched 1.4.0
expect "notice" "the failure of 1.4.1 told at that start" \
  has_event ".event == \"dialog\" and .pid == $RELAUNCH_PID and .title == \"Mise a jour\" and
    (.text | contains(\"1.4.1\") and contains(\"restauree\"))"
expect "no second attempt" "1.4.1 offered again only for the manual download" \
  has_event ".event == \"offer\" and .pid == $RELAUNCH_PID and .version == \"1.4.1\" and (.automatic | not)"
expect "installed" "the installation is 1.4.0 again" installed_version_is 1.4.0
expect "quiet" "no updater, no program left running" wait_until 100 quiet

# ---- 3. a damaged installation and a repair request

scenario "_internal removed, repair_request.json"
offer 1.4.0
rm -rf "$INSTALL/_internal"
printf '{"reason": "support"}' >"$UPDATES/repair_request.json"
start_program
program_ends 200 || fail "program gone" "the damaged program still runs"
expect "start stops" "the damaged program handed the repair over and ended with 1" test "$APP_CODE" = 1
expect "question" "\"Installation endommagee\" asked, answered Oui" \
  has_event ".event == \"dialog\" and .pid == $FIRST_PID and .title == \"Installation endommagee\""
expect "restauration" "\"Restauration\" shown before the updater starts" \
  has_event ".event == \"dialog\" and .pid == $FIRST_PID and .title == \"Restauration\""
repair_done() { [ "$(json "$UPDATES/pending_job.succeeded.json" .job_id)" = "repair-$FIRST_PID" ]; }
wait_until 300 repair_done || true
repair="$UPDATES/pending_job.succeeded.json"
expect "repair job" "repair-$FIRST_PID, 19 keys, rollback_only, 1.4.0 from last_good.json; renamed succeeded" \
  test "$(json "$repair" '[.job_id, (keys_unsorted | length), .rollback_only, .to_version, .setup_path] | join(" ")')" \
  = "repair-$FIRST_PID 19 true 1.4.0 $(win "$setup")"
expect "installer switches" "the 1.4.0 installer, $SWITCHES /DIR=…" installer_ran "$setup"
expect "smoke test" "1.4.0 gave 0" smoke_of 1.4.0 0
expect "relaunched" "1.4.0 started again" relaunched 1.4.0
expect "notice" "\"La version 1.4.0 a ete restauree.\" at that start" \
  has_event ".event == \"dialog\" and .pid == $RELAUNCH_PID and .text == \"La version 1.4.0 a ete restauree.\""
expect "repaired" "_internal is back, the installation's smoke test gives 0" installed_version_is 1.4.0
expect "request used" "repair_request.json is gone" test ! -e "$UPDATES/repair_request.json"
expect "one repair" "the repaired program started without a second repair" \
  test "$(events '.event == "dialog" and .title == "Restauration"' | wc -l)" = 1
expect "quiet" "no updater, no program left running" wait_until 100 quiet

# ---- 4. the updater killed during an installation

scenario "Trellin killed during the installation of 1.4.2"
offer 1.4.2
start_program TRELLIN_TEST_KILL_AT=installer_done
program_ends 200 || fail "program gone" "1.4.0 still runs after the hand-over"
told_nothing() { ! has_event ".event == \"dialog\" and .pid == $1 and .title == \"Mise a jour\""; }
expect "notice once" "the repair told at the start before is not told again" told_nothing "$FIRST_PID"
cut_off() { test -f "$UPDATES/update_in_progress.json" && updater_idle; }
wait_until 300 cut_off || true
killed() {
  [ "$(json "$UPDATES/update_in_progress.json" .phase)" = install ] && test -f "$UPDATES/pending_job.json" &&
    [ "$(events '.event == "start"' | wc -l)" = 1 ] && installed_version_is 1.4.2
}
expect "killed" "after the installer: pending_job.json, update_in_progress.json (install), no smoke test, no start" \
  killed
start_program
program_ends 200 || fail "program gone" "the next start still runs"
expect "next start repairs" "it handed a repair over and ended with 1" test "$APP_CODE" = 1
wait_until 300 repair_done || true
expect "repair job" "repair-$FIRST_PID: 1.4.0 from last_good.json, rollback:update_interrupted; renamed succeeded" \
  test "$(json "$repair" '[.job_id, .to_version, .notes] | join(" ")')" = "repair-$FIRST_PID 1.4.0 rollback:update_interrupted"
expect "cut-off job kept" "pending_job.interrupted.json, 1.4.2: a failure" \
  test "$(json "$UPDATES/pending_job.interrupted.json" .to_version)" = 1.4.2
expect "relaunched" "1.4.0 started again" relaunched 1.4.0
expect "repaired" "the installation is 1.4.0 again" installed_version_is 1.4.0
expect "no loop" "1.4.2 offered again only for the manual download" \
  has_event ".event == \"offer\" and .pid == $RELAUNCH_PID and .version == \"1.4.2\" and (.automatic | not)"
expect "quiet" "no updater, no program left running" wait_until 100 quiet

# ---- 5. an installer that is not the one announced

scenario "1.4.3 announced with another SHA-256"
# The bytes of 1.4.2's installer, announced with the hash of 1.4.0's.
cp "$SERVICE/files/Bornelle_Setup_1.4.2.exe" "$SERVICE/files/Bornelle_Setup_1.4.3.exe"
offer 1.4.3
jq -c --arg h "$(sha "$SERVICE/files/Bornelle_Setup_1.4.0.exe")" '.sha256 = $h' "$SERVICE/latest.json" \
  >"$SERVICE/latest.json.tmp"
mv "$SERVICE/latest.json.tmp" "$SERVICE/latest.json"
jobs_before=$(find "$UPDATES" -maxdepth 1 -name 'pending_job*.json' -newer "$UPDATES/last_good.json" | wc -l)
start_program
program_ends 200 || fail "program" "the program did not end after declining"
refused() {
  has_event ".event == \"offer_closed\" and .pid == $FIRST_PID and (.status | startswith(\"Echec : SHA-256 incorrect.\"))"
}
expect "verification" "the download refused: \"Echec : SHA-256 incorrect.\", the browser declined" refused
expect "nothing handed over" "no new job, no updater, the program went on (exit $APP_CODE)" \
  test "$(find "$UPDATES" -maxdepth 1 -name 'pending_job*.json' -newer "$UPDATES/last_good.json" | wc -l) $APP_CODE" \
  = "$jobs_before 0"
expect "installed" "the installation is still 1.4.0" installed_version_is 1.4.0
expect "quiet" "no updater, no program left running" wait_until 100 quiet

# ---- 6. and 7. (Windows) installers whose signature Windows refuses

refused_signature() { # version status code
  local version=$1 status=$2 code=$3
  offer "$version"
  start_program
  program_ends 200 || fail "program" "the program did not end after declining"
  expect "signature" "\"Echec : Signature Authenticode invalide ($status).\", WinVerifyTrust HRESULT=0x$code" \
    has_event ".event == \"offer_closed\" and .pid == $FIRST_PID and
      .status == \"Echec : Signature Authenticode invalide ($status).\""
  expect "logged" "\"Signature invalide : $status — WinVerifyTrust HRESULT=0x$code\"" \
    in_app_log "Signature invalide : $status — WinVerifyTrust HRESULT=0x$code"
  expect "nothing handed over" "no new job, no updater, the program went on (exit $APP_CODE)" \
    test "$(find "$UPDATES" -maxdepth 1 -name 'pending_job*.json' -newer "$UPDATES/last_good.json" | wc -l) $APP_CODE" \
    = "$jobs_before 0"
  expect "installed" "the installation is still 1.4.0" installed_version_is 1.4.0
  expect "quiet" "no updater, no program left running" wait_until 100 quiet
}
if [ "$WINE" = 1 ]; then
  scenario "1.4.4 whose installer is not signed"
  make_installer "$SERVICE/files/Bornelle_Setup_1.4.4.exe" "$W/releases/1.4.2" unsigned
  refused_signature 1.4.4 NotSigned 800B0100

  scenario "1.4.5 whose installer was changed after signing"
  make_installer "$SERVICE/files/Bornelle_Setup_1.4.5.exe" "$W/releases/1.4.2"
  tamper "$SERVICE/files/Bornelle_Setup_1.4.5.exe"
  refused_signature 1.4.5 HashMismatch 80096010
fi

failed=0
echo "update-e2e: ok"
