#!/usr/bin/env bash
# Starts a real Art-Net node (OLA's olad) in a network namespace of its own
# and runs a test binary inside that namespace, then stops the node.
# Exits 77 (a skip) with one line where network namespaces are not allowed.
# Usage: olad_test.sh OLAD_NODE_SH TEST_BINARY [ARGS...]
set -euo pipefail
node=${1:?usage: olad_test.sh OLAD_NODE_SH TEST_BINARY [ARGS...]}
binary=${2:?usage: olad_test.sh OLAD_NODE_SH TEST_BINARY [ARGS...]}
shift 2
ns=quendal-peer-$$

if [ "$(id -u)" -ne 0 ] || ! ip netns add "$ns" 2>/dev/null; then
    echo "olad_test: SKIPPED: network namespaces are not allowed here (needs root and ip netns)"
    exit 77
fi
ip netns del "$ns"

conf=$(mktemp -d)
# olad runs as its own user and must reach its configuration inside.
chmod 755 "$conf"
pid=
cleanup() {
    if [ -n "$pid" ]; then bash "$node" down "$pid" "$ns" || true; fi
    rm -rf "$conf"
}
trap cleanup EXIT

line=$(bash "$node" up "$conf/olad" "$ns")
echo "olad_test: $line"
pid=$(sed -n 's/^OLAD_PID=\([0-9]*\).*/\1/p' <<<"$line")
[ -n "$pid" ] || { echo "olad_test: olad did not start" >&2; exit 1; }

status=0
ip netns exec "$ns" env QUENDAL_PEER_NAMESPACE="$ns" QT_QPA_PLATFORM=offscreen "$binary" "$@" \
    || status=$?
if [ "$status" -ne 0 ]; then
    echo "olad_test: olad's log:" >&2
    tail -n 30 "$conf/olad/olad.log" >&2 || true
fi
exit "$status"
