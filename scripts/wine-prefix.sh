#!/usr/bin/env bash
# Sourced: makes a fresh 64-bit Wine prefix for the Windows runs and removes
# it, with its wineserver, when the calling script exits.
#   WINE_USER   the prefix's user name (default "Hélène": a non-ASCII user
#               folder, as many French users have)
#   WINE_FONTS  when 1, the Liberation faces go into windows/Fonts under the
#               Windows names the program looks for (metric-compatible), and
#               the dialogs' face is the Arial-compatible one
# Sets WINEPREFIX and the variables every Wine run of the scripts shares.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/bornelle-wine.XXXXXX")
export WINEPREFIX WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
# No offer to install Mono or Gecko.
export WINEDLLOVERRIDES="mscoree,mshtml="
export USER="${WINE_USER:-Hélène}"
wine_prefix_finish() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap wine_prefix_finish EXIT
wineboot --init >/dev/null 2>&1
wineserver -w
if [ "${WINE_FONTS:-0}" = 1 ]; then
  liberation=/usr/share/fonts/truetype/liberation2
  fonts="$WINEPREFIX/drive_c/windows/Fonts"
  mkdir -p "$fonts"
  for pair in Serif-Regular:times Serif-Bold:timesbd Serif-Italic:timesi Serif-BoldItalic:timesbi \
              Sans-Regular:arial Sans-Bold:arialbd Sans-Italic:ariali Sans-BoldItalic:arialbi; do
    cp "$liberation/Liberation${pair%%:*}.ttf" "$fonts/${pair##*:}.ttf"
  done
  # Windows' dialog face (Tahoma, Segoe UI) is not in a bare prefix: without
  # a stand-in, "MS Shell Dlg" falls back to any serif face of the host.
  for face in "MS Shell Dlg" "MS Shell Dlg 2" Tahoma; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
      /v "$face" /d "Liberation Sans" /f >/dev/null 2>&1
  done
  wineserver -w
fi
# The prefix's Windows paths: C:\ is its drive_c, the user folder beneath.
wine_user_dir="$WINEPREFIX/drive_c/users/$USER"
export wine_user_dir
# Wine links Desktop, Documents and the like to the host's home folder:
# folders of the prefix's own keep every run apart and the home untouched.
for link in "$wine_user_dir"/*; do
  if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
done
