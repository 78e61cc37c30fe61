/*
 * Finds Art-Net nodes by sending one ArtPoll to each target and collecting ArtPollReply datagrams
 * for a fixed time. search_receivers owns its socket through Socket and fills a SearchReport as it
 * goes. It hands every reply that parses to add, which merges replies by source address.
 * broadcast_addresses supplies the default targets, and port_held_elsewhere reads the kernel's UDP
 * tables to tell whether answers could reach another socket.
 */
#include "receiver_search.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace artnet {

namespace {

// A datagram larger than this is counted as ignored, not parsed.
constexpr std::size_t RECEIVE_BUFFER = 2048;
// How often a stop request is looked at while listening.
constexpr int STOP_CHECK_MS = 50;

std::string dotted(const in_addr &address)
{
    std::array<char, INET_ADDRSTRLEN> text {};
    inet_ntop(AF_INET, &address, text.data(), text.size());
    return text.data();
}

// Closes the search's socket whatever way the search ends.
class Socket
{
public:
    explicit Socket(int fd) : _fd(fd) { }
    ~Socket()
    {
        // A negative descriptor from a failed socket() is not closed.
        if (_fd >= 0)
            ::close(_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return _fd; }

private:
    int _fd;
};

// Matches on the first 10 bytes of an ArtPoll built here, so any poll, the search's own echo
// included, is recognised. A datagram shorter than 10 bytes never matches.
bool is_poll(std::span<const std::uint8_t> datagram)
{
    const auto poll = build_poll();
    return datagram.size() >= 10 && std::equal(poll.begin(), poll.begin() + 10, datagram.begin());
}

// A node's first reply is stored and handed to found; later replies from that address only add
// outputs not yet listed, so found runs once per node. For example, replies with outputs {0,1} and
// then {1,2} leave {0,1,2}.
void add(SearchReport &report, const std::string &address, PollReply reply,
    const std::function<void(const FoundNode &)> &found)
{
    const auto known = std::find_if(report.nodes.begin(), report.nodes.end(),
        [&](const FoundNode &node) { return node.address == address; });
    if (known == report.nodes.end()) {
        report.nodes.push_back({ address, std::move(reply) });
        if (found)
            found(report.nodes.back());
        return;
    }
    for (const std::uint16_t output : reply.outputs) {
        if (!known->outputs(output))
            known->reply.outputs.push_back(output);
    }
}

} // namespace

bool FoundNode::outputs(std::uint16_t port_address) const
{
    return std::find(reply.outputs.begin(), reply.outputs.end(), port_address)
        != reply.outputs.end();
}

std::vector<std::string> broadcast_addresses()
{
    std::vector<std::string> addresses;
    ifaddrs *list = nullptr;
    // When getifaddrs fails the list is empty, and a search with default targets sends no poll.
    if (getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET
            || !(entry->ifa_flags & IFF_UP))
            continue;
        std::string address;
        // Loopback is checked first because it lists no broadcast address of its own.
        if (entry->ifa_flags & IFF_LOOPBACK) {
            address = "127.255.255.255";
        } else if ((entry->ifa_flags & IFF_BROADCAST) && entry->ifa_broadaddr) {
            address = dotted(reinterpret_cast<const sockaddr_in *>(entry->ifa_broadaddr)->sin_addr);
        } else {
            continue;
        }
        // Interfaces that share a broadcast address yield it once, so a poll is never sent twice
        // to one address.
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    freeifaddrs(list);
    return addresses;
}

bool port_held_elsewhere(int port, unsigned long own_inode)
{
    // Lines read "sl local_address rem_address st ... inode", the local
    // address as hex IP:PORT; the IPv6 table counts too, since a socket
    // bound there may also take IPv4.
    for (const char *table : { "/proc/net/udp", "/proc/net/udp6" }) {
        std::ifstream in(table);
        std::string line;
        // Skips the column header.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
            unsigned long inode = 0;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits
                    >> uid >> timeout >> inode))
                continue;
            const std::size_t colon = local.rfind(':');
            if (colon == std::string::npos)
                continue;
            unsigned long local_port = 0;
            try {
                // The port is the hex after the last colon: in 00000000:1936, 0x1936 is port 6454.
                local_port = std::stoul(local.substr(colon + 1), nullptr, 16);
            } catch (const std::exception &) {
                continue;
            }
            // The search's own socket is told apart by the inode that fstat gave for it.
            if (local_port == static_cast<unsigned long>(port) && inode != own_inode)
                return true;
        }
    }
    return false;
}

SearchReport search_receivers(std::chrono::milliseconds listen,
    const std::function<void(const FoundNode &)> &found, const std::stop_token &stop, int port,
    const std::vector<std::string> &targets)
{
    SearchReport report;
    const Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) {
        report.bind_error = std::strerror(errno);
        return report;
    }
    const int on = 1;
    // SO_REUSEADDR lets the bind succeed while another socket holds the port; SO_BROADCAST lets
    // sendto reach a broadcast address.
    setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(socket.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    if (bind(socket.fd(), reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        report.bind_error = std::strerror(errno);
        return report;
    }
    struct stat own
    {
    };
    if (fstat(socket.fd(), &own) == 0)
        report.port_shared = port_held_elsewhere(port, static_cast<unsigned long>(own.st_ino));

    const auto poll_packet = build_poll();
    for (const std::string &target : targets) {
        sockaddr_in destination {};
        destination.sin_family = AF_INET;
        destination.sin_port = htons(static_cast<std::uint16_t>(port));
        // A bad or failing target is recorded, and the remaining ones are still tried.
        if (inet_pton(AF_INET, target.c_str(), &destination.sin_addr) != 1) {
            report.send_errors.push_back(target + ": not an IPv4 address");
            continue;
        }
        if (sendto(socket.fd(), poll_packet.data(), poll_packet.size(), 0,
                reinterpret_cast<const sockaddr *>(&destination), sizeof destination)
            < 0)
            report.send_errors.push_back(target + ": " + std::strerror(errno));
    }

    // Counted from after the polls went out, so the whole listen time is spent waiting for
    // answers.
    const auto deadline = std::chrono::steady_clock::now() + listen;
    std::array<std::uint8_t, RECEIVE_BUFFER> buffer {};
    while (!stop.stop_requested()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd waiting { socket.fd(), POLLIN, 0 };
        // Waits at most 50 ms at a time so a stop request is seen soon; a timeout or poll error
        // loops back to the checks.
        const int ready =
            ::poll(&waiting, 1, int(std::min<long long>(left.count(), STOP_CHECK_MS)));
        if (ready <= 0)
            continue;
        sockaddr_in from {};
        socklen_t from_size = sizeof from;
        // MSG_TRUNC: the datagram's real size, so an oversized one is known as such.
        const ssize_t size = recvfrom(socket.fd(), buffer.data(), buffer.size(),
            MSG_TRUNC | MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &from_size);
        if (size < 0)
            continue;
        if (static_cast<std::size_t>(size) > buffer.size()) {
            ++report.ignored;
            continue;
        }
        const std::span<const std::uint8_t> datagram(buffer.data(), static_cast<std::size_t>(size));
        if (is_poll(datagram))
            continue;
        ParsedReply parsed = parse_poll_reply(datagram);
        if (!parsed.reply) {
            ++report.ignored;
            continue;
        }
        // The node is keyed by the sender's address, not by anything in the reply.
        add(report, dotted(from.sin_addr), std::move(*parsed.reply), found);
    }
    return report;
}

} // namespace artnet
