/*
 * Wraps one IPv4 datagram socket that sends each datagram to a sockaddr_in given by the caller,
 * and reports a failed send as std::system_error. The descriptor has a single owner: a move hands
 * it over and leaves the source at -1.
 */
#include "udp_sender.h"

#include <arpa/inet.h>
#include <cerrno>
#include <string>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace artnet {

UdpSender::UdpSender() : _fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    if (_fd < 0)
        throw std::system_error(errno, std::generic_category(), "socket");
}

UdpSender::~UdpSender()
{
    close();
}

UdpSender::UdpSender(UdpSender &&other) noexcept : _fd(std::exchange(other._fd, -1)) { }

UdpSender &UdpSender::operator=(UdpSender &&other) noexcept
{
    if (this != &other) {
        close();
        _fd = std::exchange(other._fd, -1);
    }
    return *this;
}

void UdpSender::send_to(const sockaddr_in &destination, std::span<const std::uint8_t> datagram)
{
    if (_fd < 0)
        throw std::system_error(EBADF, std::generic_category(), "socket is closed");
    const ssize_t sent = ::sendto(_fd, datagram.data(), datagram.size(), 0,
        reinterpret_cast<const sockaddr *>(&destination), sizeof destination);
    if (sent < 0) {
        const int error = errno;
        // errno is saved before inet_ntop can change it; the destination in dotted form becomes
        // the error's text.
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &destination.sin_addr, text, sizeof text);
        throw std::system_error(error, std::generic_category(), text);
    }
}

// Setting -1 after closing makes a second close(), or the destructor after an explicit close() or
// a move, a no-op.
void UdpSender::close() noexcept
{
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

} // namespace artnet
