#!/usr/bin/env bash
# Makes the Windows programs that the signature tests check, in OUT_DIR:
#   unsigned.exe  a small program built with MinGW-w64, never signed
#   signed.exe    the same, signed with osslsigncode by a self-signed
#                 code-signing certificate made here with openssl
#   tampered.exe  signed.exe with one byte of its code changed afterwards
#   other.exe     the same program signed by a second certificate, one that
#                 the tests never pin
#   signer.pem, signer.key, other.pem, other.key
#                 the two certificates and their keys (to sign more files)
#   signer.sha256, other.sha256
#                 their SHA-256 thumbprints, 64 lower-case hexadecimal
#                 digits as openssl computes them
# Usage: make-signed-test-files.sh OUT_DIR
set -euo pipefail
out=${1:?usage: make-signed-test-files.sh OUT_DIR}
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/bornelle-sign.XXXXXX")
trap 'rm -rf "$work"' EXIT

cat > "$work/hello.c" <<'PROGRAM'
#include <stdio.h>
int main(void) { puts("Bornelle signature test"); return 0; }
PROGRAM
x86_64-w64-mingw32-gcc-posix -O1 -s -o "$work/unsigned.exe" "$work/hello.c"

# certificate NAME COMMON_NAME: a self-signed code-signing certificate and
# its thumbprint.
certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$2" \
    -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
    -keyout "$work/$1.key" -out "$work/$1.pem" 2>/dev/null
  openssl x509 -in "$work/$1.pem" -noout -fingerprint -sha256 |
    sed 's/^[^=]*=//; s/://g' | tr 'A-F' 'a-f' > "$work/$1.sha256"
}
certificate signer "Bornelle Test Signing"
certificate other "Someone Else Signing"
osslsigncode sign -certs "$work/signer.pem" -key "$work/signer.key" -h sha256 -n "Bornelle test" \
  -in "$work/unsigned.exe" -out "$work/signed.exe" >/dev/null
osslsigncode sign -certs "$work/other.pem" -key "$work/other.key" -h sha256 -n "Bornelle test" \
  -in "$work/unsigned.exe" -out "$work/other.exe" >/dev/null

# Flip one byte at the entry point's section (.text starts at file offset
# 0x400 in MinGW's layout; the byte lies well inside it, outside the
# signature and the checksum).
cp "$work/signed.exe" "$work/tampered.exe"
offset=$((0x400 + 16))
byte=$(od -An -tu1 -j "$offset" -N1 "$work/tampered.exe" | tr -d ' ')
printf "$(printf '\\%03o' $(( (byte + 1) % 256 )))" |
  dd of="$work/tampered.exe" bs=1 seek="$offset" conv=notrunc status=none

cp "$work"/{unsigned,signed,tampered,other}.exe "$work"/{signer,other}.{pem,key,sha256} "$out/"
