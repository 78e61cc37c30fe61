#!/usr/bin/env bash
# Installs a build tree into a temporary prefix, starts the installed console
# headless on a data folder of its own, waits for an ArtDmx packet on
# 127.0.0.1:6454 and stops it with SIGTERM, which must end it with status 0.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check_install.sh BUILD_DIR}
work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
mkdir "$work/data"

. "$(dirname "$0")/lib/artdmx_receiver.sh"
start_receiver "$work" || exit 1

QT_QPA_PLATFORM=offscreen "$work/prefix/bin/quendal" --data-dir "$work/data" >"$work/stdout" 2>&1 &
pid=$!
if ! await_artdmx "$work"; then
    echo "check_install: no ArtDmx packet from the installed console" >&2
    cat "$work/stdout" >&2
    exit 1
fi

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || { echo "check_install: exit status $status after SIGTERM" >&2; exit 1; }
for f in settings.json sliderProfile.json positions.json sliderSaves; do
    [ -e "$work/data/$f" ] || { echo "check_install: $f missing from the data folder" >&2; exit 1; }
done
echo "check_install: the installed console streamed and stopped cleanly"
