#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job: the headless
# converter turns the sample reports of samples/ into PDFs in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DBORNELLE_BUILD_TESTS=OFF

# out/ belongs to the demo: start it afresh, since the converter never
# replaces an existing PDF and would add "_2" names on a second run.
rm -rf out
status=0
./build/bin/bornelle-convert --out out \
  --service "Rabat-Hassan" --nature "Immatriculation" --propriete "Dar Essalam" \
  --requisition "2024/117" --titre "T-5531" --sd "SD" --sd-numero "12" \
  samples || status=$?

echo
echo "PDF écrits dans $(pwd)/out :"
ls -1 out/*.pdf 2>/dev/null || echo "(aucun)"
exit "$status"
