#!/usr/bin/env bash
# Runs clang-tidy 14 with .clang-tidy over the Qt-free libraries, using the
# compile database of a configured build (default: build/ci, which the test
# command configures; a developer can pass build/dev). Prints every finding,
# grouped by library, and fails when there is one.
#   bash scripts/tidy.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build/ci}
libraries=(artnet storage console)

tidy=clang-tidy-14
if ! command -v "$tidy" >/dev/null; then
    echo "tidy: $tidy not found (bash scripts/setup.sh installs it)" >&2
    exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy: no $build/compile_commands.json; configure first (cmake --preset ci)" >&2
    exit 1
fi

pattern="^$root/($(IFS='|'; echo "${libraries[*]}"))/"
mapfile -t sources < <(sed -nE 's/^ *"file": "(.*)",?$/\1/p' "$build/compile_commands.json" \
    | grep -E "$pattern" | sort -u)
if [ ${#sources[@]} -eq 0 ]; then
    echo "tidy: no sources of ${libraries[*]} in $build/compile_commands.json" >&2
    exit 1
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export tidy build pattern logs root

# One clang-tidy per source, two at a time; the exit status of each is kept
# beside its output.
log_of() {
    local name=${1#"$root"/}
    echo "$logs/${name//\//_}"
}
one() {
    local log
    log=$(log_of "$1")
    "$tidy" -p "$build" --quiet --header-filter="$pattern" --warnings-as-errors='*' "$1" \
        >"$log" 2>&1 || touch "$log.failed"
}
export -f log_of one

start=$SECONDS
printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P 2 bash -c 'one "$1"' _ || true

failed=0
for library in "${libraries[@]}"; do
    found=0
    for source in "${sources[@]}"; do
        case $source in "$root/$library/"*) ;; *) continue ;; esac
        log=$(log_of "$source")
        if [ -f "$log.failed" ]; then
            # Drop clang's tally lines; the findings and their notes remain.
            grep -vE '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$' "$log" || true
            found=1
        fi
    done
    if [ "$found" -ne 0 ]; then
        echo "tidy: $library/ has findings (above)"
        failed=1
    elif printf '%s\n' "${sources[@]}" | grep -q "^$root/$library/"; then
        echo "tidy: $library/ clean"
    fi
done
echo "tidy: ${#sources[@]} sources in $((SECONDS - start)) s"
exit "$failed"
