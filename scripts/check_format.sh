#!/usr/bin/env bash
# Fails, naming the files, when a tracked C++ source is not laid out the way
# clang-format 14 lays it out under .clang-format. Another clang-format
# version formats some constructs differently, so the version is pinned.
set -euo pipefail
cd "$(dirname "$0")/.."

format=clang-format-14
if ! command -v "$format" >/dev/null; then
    echo "format: $format not found (bash scripts/setup.sh installs it)" >&2
    exit 1
fi

git rev-parse --is-inside-work-tree >/dev/null
files=()
while IFS= read -r -d '' file; do
    # Tracked but deleted in the working tree: nothing to check.
    [ -f "$file" ] && files+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h' '*.c')

# One run over every file: starting clang-format once per file costs far more.
status=0
report=$("$format" --dry-run --Werror "${files[@]}" 2>&1) || status=$?
if [ "$status" -ne 0 ]; then
    mapfile -t unformatted < <(grep -E 'clang-format-violations' <<<"$report" \
        | sed -E 's/:[0-9]+:[0-9]+: .*//' | sort -u)
    if [ ${#unformatted[@]} -eq 0 ]; then
        # Not a layout difference (a broken .clang-format, say): show it as it is.
        echo "$report" >&2
        exit 1
    fi
    echo "format: ${#unformatted[@]} file(s) differ from .clang-format:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    echo "format: fix with: $format -i <file>..." >&2
    exit 1
fi
echo "format: ${#files[@]} files as .clang-format lays them out"
