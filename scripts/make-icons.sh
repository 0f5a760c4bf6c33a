#!/usr/bin/env bash
# Renders the application icon from its SVG source: bornelle.png (256 px)
# and bornelle.ico (16 to 256 px). Run after changing the SVG; both results
# are committed, since they are data files of the installation.
set -euo pipefail
cd "$(dirname "$0")/../resources/app/ui/assets"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" bornelle.svg -o "$tmp/icon-$size.png"
done
cp "$tmp/icon-256.png" bornelle.png
convert "$tmp"/icon-{16,24,32,48,64,128,256}.png bornelle.ico
echo "make-icons: wrote bornelle.png and bornelle.ico"
