#!/usr/bin/env bash
# Builds the .deb of a build tree with CPack and checks what it holds and
# what it depends on.
# Usage: check_deb.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check_deb.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; exit 1; }
deb=$(find "$work" -maxdepth 1 -name 'quendal_*.deb' | head -n 1)
[ -n "$deb" ] || { echo "check_deb: no package was built" >&2; exit 1; }

contents=$(dpkg-deb --contents "$deb")
info=$(dpkg-deb --info "$deb")
fail=0
for path in \
    ./usr/bin/quendal \
    ./usr/share/applications/org.quendal.Quendal.desktop \
    ./usr/share/metainfo/org.quendal.Quendal.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/org.quendal.Quendal.svg \
    ./usr/share/icons/hicolor/48x48/apps/org.quendal.Quendal.png \
    ./usr/share/icons/hicolor/128x128/apps/org.quendal.Quendal.png \
    ./usr/share/icons/hicolor/256x256/apps/org.quendal.Quendal.png; do
    if ! grep -q " $path\$" <<<"$contents"; then
        echo "check_deb: $path is missing" >&2
        fail=1
    fi
done
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
# One package name a line, versions dropped.
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    if ! grep -Fxq "$package" <<<"$names"; then
        echo "check_deb: Depends lacks $package: $depends" >&2
        fail=1
    fi
done
grep -q '^ Package: quendal$' <<<"$info" || { echo "check_deb: wrong package name" >&2; fail=1; }
[ "$fail" -eq 0 ] || exit 1
echo "check_deb: $(basename "$deb") holds the program, its menu entry, icons and metainfo"
