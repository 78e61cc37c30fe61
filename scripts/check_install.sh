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

# The receiver binds before the console starts, so the first packet is not lost.
python3 - "$work/ready" "$work/packet" <<'PY' &
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 6454))
open(sys.argv[1], "w").close()
s.settimeout(20)
data = s.recv(2048)
open(sys.argv[2], "wb").write(data)
PY
receiver=$!
for _ in $(seq 200); do [ -e "$work/ready" ] && break; sleep 0.05; done
[ -e "$work/ready" ] || { echo "check_install: the receiver did not start" >&2; exit 1; }

QT_QPA_PLATFORM=offscreen "$work/prefix/bin/quendal" --data-dir "$work/data" >"$work/stdout" 2>&1 &
pid=$!
if ! wait "$receiver"; then
    echo "check_install: no packet from the installed console" >&2
    cat "$work/stdout" >&2
    exit 1
fi
head -c 8 "$work/packet" | grep -q "Art-Net" || { echo "check_install: not an Art-Net packet" >&2; exit 1; }
[ "$(stat -c %s "$work/packet")" -eq 530 ] || { echo "check_install: packet is not 530 bytes" >&2; exit 1; }

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || { echo "check_install: exit status $status after SIGTERM" >&2; exit 1; }
for f in settings.json sliderProfile.json positions.json sliderSaves; do
    [ -e "$work/data/$f" ] || { echo "check_install: $f missing from the data folder" >&2; exit 1; }
done
echo "check_install: the installed console streamed and stopped cleanly"
