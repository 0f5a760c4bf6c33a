#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DBORNELLE_BUILD_TESTS=OFF
QT_QPA_PLATFORM=offscreen ./build/bin/Bornelle
