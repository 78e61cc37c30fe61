#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Does nothing when all of them are already present.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev fonts-dejavu-core
    # the phone remote: its WebSocket and its QR code
    qt6-websockets-dev libqrencode-dev
    nlohmann-json3-dev
    libgtest-dev libgmock-dev
    clang libclang-rt-14-dev
    clang-format-14 clang-tidy-14
    # the end-to-end tests' name server and its private mount namespace
    python3 util-linux
    # the packaging checks: menu entry, metainfo, the .deb and a desktop's launcher
    desktop-file-utils appstream dpkg-dev libglib2.0-bin
    # the independent Art-Net node the discovery test finds, in its own network namespace
    ola curl iproute2
    # the browser the phone remote's page is tested in
    chromium
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

# Node and npm run the page's browser test (Playwright from npm). A node
# from elsewhere (nodesource bundles npm) is used as it is.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    missing+=(nodejs npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing Debian packages: ${missing[*]}" >&2
    echo "setup: run this script as root (or install them with apt-get) and try again" >&2
    exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
