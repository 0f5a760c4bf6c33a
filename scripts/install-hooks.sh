#!/usr/bin/env bash
# Makes git run the hooks of .githooks/ (the format check before each
# commit) in this clone and its worktrees. Undo: git config --unset core.hooksPath
set -euo pipefail
cd "$(dirname "$0")/.."
git config core.hooksPath .githooks
echo "install-hooks: git now runs the hooks of .githooks/ ($(ls .githooks | tr '\n' ' ' | sed 's/ $//'))"
