#!/usr/bin/env bash
# Sets up, checks and runs every test: the layout of the sources, clang-tidy
# over the Qt-free libraries, a warnings-as-errors build, a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzzers of the
# loaders and the ArtPollReply parser (clang and libFuzzer), each for a
# bounded time. The builds are the presets
# ci, asan and fuzz of CMakePresets.json (build/ci, build/asan, build/fuzz),
# so a developer's build/dev is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# Playwright for the remote's browser test, exactly as package-lock.json says.
npm ci --prefix tests/browser --no-audit --no-fund --loglevel=error
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== format"
bash scripts/check_format.sh

# Tidy needs only the compile database of the configured tree, so it runs
# before the long build.
echo "== tidy: Qt-free libraries"
cmake --preset ci >/dev/null
bash scripts/tidy.sh build/ci

echo "== build: warnings as errors"
cmake --build --preset ci -j "$jobs"
ctest --preset ci

echo "== build: address and undefined-behaviour sanitizers"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
# The preset sets LSAN_OPTIONS (tests/lsan.supp) and UBSAN_OPTIONS.
ctest --preset asan

echo "== fuzz: the settings, profile and positions loaders and the ArtPollReply parser"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz
