# Sourced by the packaging checks: a one-packet Art-Net receiver on
# 127.0.0.1:6454, bound before the console starts so its first packet is
# not lost.

# start_receiver DIR: listens in the background (pid in $receiver) and
# writes DIR/packet once a datagram arrives.
start_receiver() {
    local dir=$1
    python3 - "$dir/ready" "$dir/packet" <<'PY' &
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
    for _ in $(seq 200); do [ -e "$dir/ready" ] && return 0; sleep 0.05; done
    echo "the receiver did not start" >&2
    return 1
}

# await_artdmx DIR: waits for the receiver; fails unless it got a whole
# ArtDmx packet of one 512-channel universe.
await_artdmx() {
    local dir=$1
    wait "$receiver" || { echo "no packet arrived" >&2; return 1; }
    head -c 8 "$dir/packet" | grep -q "Art-Net" || { echo "not an Art-Net packet" >&2; return 1; }
    [ "$(stat -c %s "$dir/packet")" -eq 530 ] || { echo "the packet is not 530 bytes" >&2; return 1; }
}
