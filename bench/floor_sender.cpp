// The least a sender of this stream can cost: the console's tick with no
// toolkit and no event loop around it. stream_bench runs it beside the
// console, so both are measured on the same machine at the same moment.
//
//   floor_sender ADDRESS [VALUE...]
//
// Sends a 530-byte ArtDmx packet to ADDRESS:6454 100 ms after the start and
// then each time 30 ms after the previous send returned, the VALUEs in
// channels 1, 2, ... On SIGTERM or SIGINT it sends one all-zero packet and
// exits 0.

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

constexpr int ARTNET_PORT = 6454;
constexpr int UNIVERSE_SIZE = 512;
constexpr int HEADER_SIZE = 18;
constexpr int PACKET_SIZE = HEADER_SIZE + UNIVERSE_SIZE;
constexpr long FIRST_DELAY_NS = 100'000'000;
constexpr long INTERVAL_NS = 30'000'000;

volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int)
{
    stop_requested = 1;
}

void write_header(std::uint8_t *packet, std::uint8_t sequence)
{
    static const char id[8] = { 'A', 'r', 't', '-', 'N', 'e', 't', '\0' };
    std::memcpy(packet, id, sizeof id);
    packet[8] = 0x00; // OpCode OpDmx, low byte first
    packet[9] = 0x50;
    packet[10] = 0; // ProtVerHi
    packet[11] = 14; // ProtVerLo
    packet[12] = sequence;
    packet[13] = 0; // Physical
    packet[14] = 0; // SubUni
    packet[15] = 0; // Net
    packet[16] = UNIVERSE_SIZE >> 8; // Length, high byte first
    packet[17] = UNIVERSE_SIZE & 0xFF;
}

void send_packet(int fd, const sockaddr_in &to, std::uint8_t *packet, std::uint8_t sequence)
{
    write_header(packet, sequence);
    // Errors are counted by the receiver's gaps; the loop goes on like the
    // console's does.
    if (::sendto(fd, packet, PACKET_SIZE, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to)
        < 0)
        std::perror("floor_sender: sendto");
}

void arm(int timer, long ns)
{
    itimerspec when {};
    when.it_value.tv_nsec = ns;
    ::timerfd_settime(timer, 0, &when, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: floor_sender ADDRESS [VALUE...]\n");
        return 2;
    }
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(ARTNET_PORT);
    if (::inet_pton(AF_INET, argv[1], &to.sin_addr) != 1) {
        std::fprintf(stderr, "floor_sender: not an IPv4 address: %s\n", argv[1]);
        return 2;
    }
    static std::uint8_t packet[PACKET_SIZE] = {};
    for (int i = 2; i < argc && i - 2 < UNIVERSE_SIZE; ++i)
        packet[HEADER_SIZE + i - 2] = static_cast<std::uint8_t>(std::atoi(argv[i]) & 0xFF);

    // No SA_RESTART: the signal must break the blocking read below.
    struct sigaction action
    {
    };
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (fd < 0 || timer < 0) {
        std::perror("floor_sender");
        return 1;
    }

    std::uint8_t sequence = 0;
    arm(timer, FIRST_DELAY_NS);
    while (!stop_requested) {
        std::uint64_t expirations = 0;
        // A signal between the test above and this read costs at most one
        // tick before the blackout.
        if (::read(timer, &expirations, sizeof expirations) != sizeof expirations)
            continue;
        send_packet(fd, to, packet, sequence++);
        arm(timer, INTERVAL_NS);
    }

    std::memset(packet + HEADER_SIZE, 0, UNIVERSE_SIZE);
    send_packet(fd, to, packet, sequence);
    ::close(timer);
    ::close(fd);
    return 0;
}
