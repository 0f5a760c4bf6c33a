#!/usr/bin/env bash
# Runs clang-tidy with the root .clang-tidy on the project's own sources.
#
#   scripts/clang-tidy.sh [BUILD_DIR] [BASE]   the files a change touches
#   scripts/clang-tidy.sh --all [BUILD_DIR]    every source
#
# A change is `git diff BASE` (commits and uncommitted edits) plus new files
# git does not ignore; BASE defaults to the merge base with main (or
# origin/main). A header is checked through its own .cpp, else through one
# source that includes it. Exits 1 on any finding, 2 on a usage error.
#
# BUILD_DIR (default build-tidy) only needs a compile database: when it has
# none it is configured with clang, the tests, benchmarks and fuzz targets
# on and no precompiled headers (GCC's would not load in clang), and never
# built; it is configured again when a CMake file is newer than its
# database. JOBS sets the parallel runs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

all=0
args=()
for arg in "$@"; do
  case "$arg" in
    --all) all=1 ;;
    -h | --help)
      sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    -*)
      echo "clang-tidy.sh: unknown option $arg" >&2
      exit 2
      ;;
    *) args+=("$arg") ;;
  esac
done
build="${args[0]:-build-tidy}"
base="${args[1]:-}"
jobs="${JOBS:-$(nproc)}"
tidy="${CLANG_TIDY:-clang-tidy}"

if ! command -v "$tidy" >/dev/null; then
  echo "clang-tidy.sh: $tidy not found (bash scripts/install-deps.sh installs it)" >&2
  exit 2
fi

if [ ! -f "$build/compile_commands.json" ]; then
  echo "clang-tidy.sh: configuring $build (compile database only)"
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBORNELLE_BUILD_TESTS=ON \
    -DBORNELLE_BUILD_BENCH=ON -DBORNELLE_BUILD_FUZZ=ON -DBORNELLE_PCH=OFF >"$build.configure.log" 2>&1 || {
    cat "$build.configure.log" >&2
    exit 2
  }
  rm -f "$build.configure.log"
elif [ -n "$(find CMakeLists.txt cmake libs apps tests bench fuzz \( -name CMakeLists.txt -o -name '*.cmake' \) \
  -newer "$build/compile_commands.json" -print -quit)" ]; then
  # A source added or moved since: the database is made again.
  echo "clang-tidy.sh: configuring $build again (the CMake files changed)"
  cmake -S . -B "$build" >/dev/null
  touch "$build/compile_commands.json"
fi
if grep -q 'cmake_pch' "$build/compile_commands.json"; then
  echo "clang-tidy.sh: $build precompiles headers for GCC, which clang cannot read;" \
    "use another folder (the default build-tidy) or configure it with -DBORNELLE_PCH=OFF" >&2
  exit 2
fi

# The project's own sources of the database, relative to the root.
root="$PWD"
mapfile -t database < <(python3 - "$build/compile_commands.json" "$root" <<'EOF'
import json, os, sys
root = sys.argv[2]
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
    if path.split("/")[0] in ("libs", "apps", "tests", "bench", "fuzz") and path not in seen:
        seen.add(path)
        print(path)
EOF
)

in_database() {
  local wanted="$1" file
  for file in "${database[@]}"; do
    [ "$file" = "$wanted" ] && return 0
  done
  return 1
}

# A source of the database through which HEADER is checked.
source_for_header() {
  local header="$1" sibling="${1%.h}.cpp" name="$1"
  if in_database "$sibling"; then
    echo "$sibling"
    return
  fi
  # Library headers are included from libs/, the others from the root.
  name="${name#libs/}"
  grep -lF "#include \"$name\"" "${database[@]}" 2>/dev/null | head -n 1 || true
}

if [ "$all" = 1 ]; then
  files=("${database[@]}")
else
  if [ -z "$base" ]; then
    for branch in main origin/main; do
      if base=$(git merge-base HEAD "$branch" 2>/dev/null); then
        break
      fi
      base=""
    done
    if [ -z "$base" ]; then
      echo "clang-tidy.sh: no main or origin/main to compare with; give BASE" >&2
      exit 2
    fi
  fi
  if ! git rev-parse --verify --quiet "$base^{commit}" >/dev/null; then
    echo "clang-tidy.sh: $base is no commit" >&2
    exit 2
  fi
  mapfile -t touched < <({
    git diff --name-only --diff-filter=ACMR "$base" -- libs apps tests bench fuzz
    git ls-files --others --exclude-standard -- libs apps tests bench fuzz
  } | grep -E '\.(cpp|h)$' | sort -u)
  files=()
  for file in "${touched[@]}"; do
    case "$file" in
      *.cpp) in_database "$file" && files+=("$file") ;;
      *.h)
        through=$(source_for_header "$file")
        [ -n "$through" ] && files+=("$through")
        ;;
    esac
  done
  if [ ${#files[@]} -gt 0 ]; then
    mapfile -t files < <(printf '%s\n' "${files[@]}" | sort -u)
  fi
fi

if [ ${#files[@]} -eq 0 ]; then
  echo "clang-tidy.sh: no source to check"
  exit 0
fi

out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
start=$(date +%s)
echo "clang-tidy.sh: ${#files[@]} files, $jobs at a time"
status=0
printf '%s\n' "${files[@]}" | xargs -d '\n' -P "$jobs" -n 1 "$tidy" -p "$build" --quiet --warnings-as-errors='*' \
  >"$out" 2>"$err" || status=$?
seconds=$(($(date +%s) - start))

# A header's finding comes once per source that includes it: each is shown once.
findings=$(grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error): ' "$out" | sed "s|^$root/||" | sort -u || true)
if [ -n "$findings" ]; then
  echo "$findings"
  echo "clang-tidy.sh: $(echo "$findings" | wc -l) finding(s) (${seconds} s)" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "clang-tidy.sh: clang-tidy failed without a finding (exit $status):" >&2
  grep -v -e 'warnings\? generated\.$' -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter' "$err" >&2 || true
  exit 1
fi
echo "clang-tidy.sh: no finding (${seconds} s)"
