/*
 * Logs every datagram on ADDRESS:6454 with its kernel receive time and turns runs of them into
 * stream statistics. The constructor binds the socket and makes a wake pipe, and only then starts
 * the thread running _receive. That thread parses each datagram into a Packet, appends it under
 * _mutex and notifies _arrived. between, last and wait_for read the same vector under that mutex,
 * and wait_for sleeps on _arrived. The destructor writes to the pipe to end the thread's poll,
 * joins, then closes the descriptors. percentile and stream_figures work only on their arguments.
 */
#include "packet_log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace bench {

namespace {

constexpr std::size_t HEADER_SIZE = 18;

// Short datagrams are parsed as far as they go. A 20-byte datagram takes its sequence from byte 12
// and channels 0 and 1 from bytes 18 and 19, and the other channels stay 0. all_zero needs at
// least one data byte.
Packet parse(const std::uint8_t *data, std::size_t size, std::int64_t at_ns)
{
    Packet packet;
    packet.at_ns = at_ns;
    packet.size = size;
    packet.sequence = size > 12 ? data[12] : 0;
    packet.all_zero = size > HEADER_SIZE
        && std::all_of(data + HEADER_SIZE, data + size, [](std::uint8_t b) { return b == 0; });
    for (std::size_t i = 0; i < KEPT_CHANNELS && HEADER_SIZE + i < size; ++i)
        packet.channels[i] = data[HEADER_SIZE + i];
    return packet;
}

} // namespace

PacketLog::PacketLog(const std::string &address)
    : _address(address), _fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    if (_fd < 0)
        throw std::system_error(errno, std::generic_category(), "socket");
    // No SO_REUSEADDR: with it, a test that binds the same port would
    // silently take the packets away from one of us.
    const int yes = 1;
    ::setsockopt(_fd, SOL_SOCKET, SO_TIMESTAMPNS, &yes, sizeof yes);
    // Room for minutes of packets should this thread ever lag.
    const int buffer = 4 << 20;
    ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(ARTNET_PORT);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1
        || ::bind(_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        // errno is saved because close may overwrite it. The fd is closed here because a throwing
        // constructor runs no destructor.
        const int error = errno;
        ::close(_fd);
        throw std::system_error(
            error, std::generic_category(), "bind " + address + ":" + std::to_string(ARTNET_PORT));
    }
    if (::pipe2(_wake, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(_fd);
        throw std::system_error(error, std::generic_category(), "pipe");
    }
    // Started last, once the socket and both pipe ends are valid, since the thread polls them at
    // once.
    _thread = std::thread([this] { _receive(); });
}

PacketLog::~PacketLog()
{
    const char stop = 0;
    // One byte makes the pipe's read end ready, which ends _receive. The fds are closed only after
    // join, so the thread never polls a closed descriptor.
    const ssize_t ignored = ::write(_wake[1], &stop, 1);
    (void)ignored;
    _thread.join();
    ::close(_wake[0]);
    ::close(_wake[1]);
    ::close(_fd);
}

void PacketLog::_receive()
{
    std::uint8_t datagram[2048];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    for (;;) {
        pollfd ready[2] = { { _fd, POLLIN, 0 }, { _wake[0], POLLIN, 0 } };
        // A failed poll, e.g. one interrupted by a signal, is retried.
        if (::poll(ready, 2, -1) < 0)
            continue;
        // The wake pipe is checked first, so a stop request wins even while datagrams are still
        // queued.
        if (ready[1].revents)
            return;
        iovec part { datagram, sizeof datagram };
        msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_DONTWAIT keeps the loop from blocking if no datagram is there. A failed read just
        // polls again.
        const ssize_t size = ::recvmsg(_fd, &message, MSG_DONTWAIT);
        if (size < 0)
            continue;
        // Stays 0 when no SCM_TIMESTAMPNS message comes with the datagram.
        std::int64_t at_ns = 0;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp {};
                std::copy_n(CMSG_DATA(c), sizeof stamp, reinterpret_cast<unsigned char *>(&stamp));
                // Example: 12 s and 500,000,000 ns give 12,500,000,000 ns.
                at_ns = static_cast<std::int64_t>(stamp.tv_sec) * 1'000'000'000 + stamp.tv_nsec;
            }
        }
        const Packet packet = parse(datagram, static_cast<std::size_t>(size), at_ns);
        {
            const std::lock_guard lock(_mutex);
            _packets.push_back(packet);
        }
        // Notified after the lock is released, so woken waiters can take it at once.
        _arrived.notify_all();
    }
}

std::vector<Packet> PacketLog::between(std::int64_t from_ns, std::int64_t to_ns) const
{
    const std::lock_guard lock(_mutex);
    std::vector<Packet> found;
    for (const auto &p : _packets)
        if (p.at_ns >= from_ns && p.at_ns <= to_ns)
            found.push_back(p);
    return found;
}

std::optional<Packet> PacketLog::last() const
{
    const std::lock_guard lock(_mutex);
    if (_packets.empty())
        return std::nullopt;
    return _packets.back();
}

std::optional<Packet> PacketLog::wait_for(std::int64_t from_ns,
    const std::function<bool(const Packet &)> &match, std::chrono::milliseconds limit) const
{
    const auto until = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(_mutex);
    // checked carries over across wake-ups, so each packet is tested only once, and a spurious
    // wake-up finds nothing new to scan.
    std::size_t checked = 0;
    for (;;) {
        for (; checked < _packets.size(); ++checked) {
            const Packet &p = _packets[checked];
            if (p.at_ns >= from_ns && match(p))
                return p;
        }
        // On timeout, packets that arrived during the last wait still get one check before giving
        // up.
        if (_arrived.wait_until(lock, until) == std::cv_status::timeout) {
            for (; checked < _packets.size(); ++checked) {
                const Packet &p = _packets[checked];
                if (p.at_ns >= from_ns && match(p))
                    return p;
            }
            return std::nullopt;
        }
    }
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at =
        static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
    return values[std::min(at, values.size() - 1)];
}

StreamFigures stream_figures(
    const std::vector<Packet> &packets, std::int64_t from_ns, std::int64_t to_ns)
{
    StreamFigures figures;
    figures.packets = packets.size();
    std::vector<double> intervals;
    // Intervals follow the vector's order, so packets must be in arrival order, as between returns
    // them.
    for (std::size_t i = 1; i < packets.size(); ++i)
        intervals.push_back(static_cast<double>(packets[i].at_ns - packets[i - 1].at_ns) / 1e6);
    // Counted over the whole window, so a stream that stops reads low.
    const double seconds = static_cast<double>(to_ns - from_ns) / 1e9;
    // Example: 990 packets over a 30 s window give 33 per second.
    figures.per_second = seconds > 0 ? static_cast<double>(packets.size()) / seconds : 0;
    if (!intervals.empty()) {
        figures.median_ms = percentile(intervals, 0.5);
        figures.p99_ms = percentile(intervals, 0.99);
        figures.max_ms = *std::max_element(intervals.begin(), intervals.end());
    }
    return figures;
}

} // namespace bench
