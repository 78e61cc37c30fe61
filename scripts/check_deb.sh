#!/usr/bin/env bash
# Builds the .deb of a build tree with CPack, checks what it holds and what
# it depends on, then unpacks it and launches the console from its menu
# entry as a desktop does (gio launch), for a user with a fresh home: it must
# stream, keep its files in the user's data folder and stop on SIGTERM.
# Usage: check_deb.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check_deb.sh BUILD_DIR}
work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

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
# Every dependency is a real package, installed here since the console runs.
for package in $names; do
    dpkg-query -W "$package" >/dev/null 2>&1 \
        || { echo "check_deb: Depends names $package, which is not installed" >&2; fail=1; }
done
grep -q '^ Package: quendal$' <<<"$info" || { echo "check_deb: wrong package name" >&2; fail=1; }
[ "$fail" -eq 0 ] || exit 1

root=$work/root
dpkg-deb -x "$deb" "$root"
home=$work/home
mkdir -p "$home"
. "$(dirname "$0")/lib/artdmx_receiver.sh"
start_receiver "$work" || exit 1
HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config \
    PATH=$root/usr/bin:$PATH QT_QPA_PLATFORM=offscreen \
    gio launch "$root/usr/share/applications/org.quendal.Quendal.desktop" >"$work/stdout" 2>&1
# The launcher does not wait for the program; find it by its executable.
for _ in $(seq 100); do
    for proc in /proc/[0-9]*; do
        if [ "$(readlink "$proc/exe" 2>/dev/null)" = "$root/usr/bin/quendal" ]; then
            pid=${proc#/proc/}
        fi
    done
    [ -n "$pid" ] && break
    sleep 0.05
done
[ -n "$pid" ] || { echo "check_deb: the menu entry started no console" >&2; cat "$work/stdout" >&2; exit 1; }
if ! await_artdmx "$work"; then
    echo "check_deb: no ArtDmx packet from the console started by its menu entry" >&2
    cat "$work/stdout" >&2
    exit 1
fi
kill -TERM "$pid"
for _ in $(seq 100); do [ -e "/proc/$pid" ] || break; sleep 0.05; done
[ ! -e "/proc/$pid" ] || { echo "check_deb: the console did not stop on SIGTERM" >&2; exit 1; }
pid=
data=$home/.local/share/quendal
for f in settings.json sliderProfile.json positions.json sliderSaves; do
    [ -e "$data/$f" ] || { echo "check_deb: $f missing from $data" >&2; ls -R "$home" >&2; exit 1; }
done
echo "check_deb: $(basename "$deb") holds the program, its menu entry, icons and metainfo;"
echo "check_deb: launched from the menu entry it streamed, kept its files in $data and stopped"
