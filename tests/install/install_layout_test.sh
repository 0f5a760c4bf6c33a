#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the layout and the
# smoke test of the installed program: 0 when whole, 2 without _internal.
set -euo pipefail
build="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/inst" >/dev/null
for path in Bornelle _internal/app/config/settings.json _internal/app/ui/styles/app.qss \
            _internal/app/templates/fermeture_boucles.html _internal/app/ui/assets/bornelle.png updater/Trellin; do
  [ -e "$root/inst/$path" ] || { echo "missing in the installation: $path"; exit 1; }
done
export LOCALAPPDATA="$root/user"
unset BORNELLE_RESOURCES_DIR
code=0; "$root/inst/Bornelle" --update-smoke-test --expect-version 1.3.3 >/dev/null || code=$?
[ "$code" = 0 ] || { echo "smoke test of the installation gave $code"; exit 1; }
code=0; "$root/inst/Bornelle" --update-smoke-test --expect-version 1.4 >/dev/null || code=$?
[ "$code" = 3 ] || { echo "smoke test expecting 1.4 gave $code"; exit 1; }
rm -rf "$root/inst/_internal"
code=0; "$root/inst/Bornelle" --update-smoke-test >/dev/null || code=$?
[ "$code" = 2 ] || { echo "smoke test without _internal gave $code"; exit 1; }
echo "installation layout and smoke test OK"
