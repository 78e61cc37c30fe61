#!/usr/bin/env bash
# Runs the streaming benchmark by hand (it is not part of the test command):
# installs what the GUI scenarios need, builds the console, floor_sender and
# stream_bench, runs every scenario and prints one table.
#
#   bash scripts/bench.sh [seconds] [path/to/quendal] [stream_bench options...]
#
# seconds is the length of each measured phase (default 20); a whole run
# takes about eight times that. Without a path, the freshly built console is
# measured. BENCH_BUILD_DIR picks the build folder (default build/release).
# A scenario that cannot run here (no root, no Xvfb) says why and is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
[ $# -gt 0 ] && shift
case "$seconds" in
'' | *[!0-9]*)
    echo "bench: seconds must be a whole number, not '$seconds'" >&2
    exit 2
    ;;
esac

bash scripts/setup.sh

# Xvfb for a display of its own, xdotool for the input, ImageMagick's
# import for the screenshots that locate the widgets.
packages=(xvfb xdotool imagemagick)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        echo "bench: installing ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "bench: missing ${missing[*]} and not root: the GUI scenarios will be skipped" >&2
    fi
fi

build=${BENCH_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target quendal floor_sender stream_bench discovery_bench remote_bench -j2

# stream_bench has a watchdog of its own; this one also covers a hang
# before it is armed.
status=0
timeout --kill-after=10 $((seconds * 8 + 360)) \
    "$build/bin/stream_bench" "$seconds" "$@" || status=$?

# The status line and the receiver search, beside a real node (olad in a
# namespace of its own) where namespaces are allowed, else a stand-in.
echo "== status line and receiver search"
discovery=0
timeout --kill-after=10 120 bash scripts/olad_test.sh ../shared/peers/olad-node.sh \
    "$build/bin/discovery_bench" || discovery=$?
if [ "$discovery" -eq 77 ]; then
    discovery=0
    timeout --kill-after=10 120 "$build/bin/discovery_bench" || discovery=$?
fi
[ "$discovery" -eq 0 ] || status=$discovery

echo "== phone remote"
timeout --kill-after=10 $((seconds * 3 + 120)) "$build/bin/remote_bench" "$seconds" || status=$?
exit "$status"
