/*
 * Sends IPv4 datagrams to a host given as text plus a port, resolving the host afresh for every
 * datagram through resolve(). The socket is opened once in the constructor and has a single owner.
 * A move transfers it and leaves the source at -1, and after close() every send throws EBADF.
 */
#include "udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace artnet {

namespace {

// Fills in family and network-order port first, so both the dotted path and the resolver path
// return a complete address.
sockaddr_in resolve(const std::string &host, int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // A dotted address needs no resolver, which keeps the 30 ms tick cheap.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1)
        return address;

    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    // The port is left out of the lookup and only the first result's address is taken. EAI_SYSTEM
    // carries its cause in errno; every other code gets its text from gai_strerror.
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0) {
        if (rc == EAI_SYSTEM)
            throw std::system_error(errno, std::generic_category(), host);
        throw std::runtime_error(host + ": " + gai_strerror(rc));
    }
    address.sin_addr = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return address;
}

} // namespace

UdpSocket::UdpSocket() : _fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    if (_fd < 0)
        throw std::system_error(errno, std::generic_category(), "socket");
}

UdpSocket::~UdpSocket()
{
    close();
}

UdpSocket::UdpSocket(UdpSocket &&other) noexcept : _fd(std::exchange(other._fd, -1)) { }

UdpSocket &UdpSocket::operator=(UdpSocket &&other) noexcept
{
    if (this != &other) {
        close();
        _fd = std::exchange(other._fd, -1);
    }
    return *this;
}

void UdpSocket::send_to(
    const std::string &host, int port, std::span<const std::uint8_t> datagram) const
{
    if (_fd < 0)
        throw std::system_error(EBADF, std::generic_category(), "socket is closed");
    // A resolver failure throws from here, before sendto, so nothing is sent for that datagram.
    const sockaddr_in address = resolve(host, port);
    const ssize_t sent = ::sendto(_fd, datagram.data(), datagram.size(), 0,
        reinterpret_cast<const sockaddr *>(&address), sizeof address);
    if (sent < 0)
        throw std::system_error(errno, std::generic_category(), host);
}

void UdpSocket::close() noexcept
{
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

} // namespace artnet
