#!/usr/bin/env bash
# Checks and unpacks the MinGW-w64 SDK that the Windows build links.
#   windows-sdk.sh DEST   unpacks it into DEST/sdk (kept while the archive's
#                         SHA-256 is the one already unpacked) and prints DEST/sdk.
# The archive is looked for in BORNELLE_WINDOWS_SDK_DIR, else in
# ../shared/windows-sdk beside the checkout.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dest=${1:?usage: windows-sdk.sh DEST}
dir=${BORNELLE_WINDOWS_SDK_DIR:-$root/../shared/windows-sdk}
archive=$dir/bornelle-mingw-sdk.tar.xz
if [ ! -f "$archive" ] || [ ! -f "$archive.sha256" ]; then
  echo "windows-sdk: $archive (with its .sha256) is missing: put the SDK there, set BORNELLE_WINDOWS_SDK_DIR to its folder, or make it with build-sdk.sh OUT_DIR beside it" >&2
  exit 1
fi
(cd "$dir" && sha256sum --quiet -c bornelle-mingw-sdk.tar.xz.sha256) >&2 || {
  echo "windows-sdk: $archive does not match its SHA-256: fetch it again" >&2
  exit 1
}
want=$(cut -d' ' -f1 "$archive.sha256")
mkdir -p "$dest"
if [ "$(cat "$dest/sdk.sha256" 2>/dev/null)" != "$want" ] || [ ! -d "$dest/sdk" ]; then
  rm -rf "$dest/sdk" "$dest/sdk.sha256"
  tar -xJf "$archive" -C "$dest"
  echo "$want" > "$dest/sdk.sha256"
fi
echo "$dest/sdk"
