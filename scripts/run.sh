#!/usr/bin/env bash
# Sets up, builds and starts the console. Its data files live beside the
# executable, in build/release/bin.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target quendal

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting Quendal on Qt's offscreen platform (the stream runs, no window is shown)."
    export QT_QPA_PLATFORM=offscreen
fi
exec build/release/bin/quendal
