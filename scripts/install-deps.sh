#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# The only install step of the project: nothing else may assume a package.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev lld
  qt6-base-dev qt6-translations-l10n libharfbuzz-dev libdeflate-dev zlib1g-dev libxml2-dev nlohmann-json3-dev libspdlog-dev libfmt-dev
  libcurl4-openssl-dev libssl-dev libkainjow-mustache-dev
  weasyprint fonts-liberation2
  python3 util-linux jq
  libgtest-dev libgmock-dev googletest libcpp-httplib-dev libbenchmark-dev
  poppler-utils qpdf
  # benchmarks only: the ReportLab peer and whole-process timings
  python3-reportlab hyperfine
  xvfb xauth xdotool imagemagick libx11-dev librsvg2-bin
  # the window's accessibility tree, read through AT-SPI on a private bus
  dbus dbus-daemon at-spi2-core python3-pyatspi
  openssl osslsigncode clang-format
  # scripts/clang-tidy.sh
  clang-tidy
  g++-mingw-w64-x86-64-posix wine wine64
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is already installed"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
