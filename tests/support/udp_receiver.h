/*
 * Binds an IPv4 UDP socket so a test can capture datagrams sent by the code under test; port()
 * reports the port actually bound and receive() waits with poll() for one datagram at a time.
 */
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace test_support {

// A UDP socket bound on a loopback address that collects datagrams.
class UdpReceiver
{
public:
    // Port 0 picks an ephemeral port.
    explicit UdpReceiver(const std::string &address = "127.0.0.1", std::uint16_t port = 0)
        : _fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        if (_fd < 0)
            throw std::system_error(errno, std::generic_category(), "socket");
        const int yes = 1;
        ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
        if (::bind(_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
            // errno is saved first because close() may overwrite it before the exception is built.
            const int error = errno;
            ::close(_fd);
            throw std::system_error(error, std::generic_category(), "bind " + address);
        }
        // With port 0 the kernel chose the port, so getsockname reads it back and port() reports
        // the real one.
        socklen_t length = sizeof local;
        ::getsockname(_fd, reinterpret_cast<sockaddr *>(&local), &length);
        _port = ntohs(local.sin_port);
    }
    ~UdpReceiver() { ::close(_fd); }
    UdpReceiver(const UdpReceiver &) = delete;
    UdpReceiver &operator=(const UdpReceiver &) = delete;

    int port() const { return _port; }

    // The next datagram, or nothing when none arrives within `wait`.
    std::optional<std::vector<std::uint8_t>> receive(std::chrono::milliseconds wait)
    {
        pollfd ready { _fd, POLLIN, 0 };
        // A timeout (0) and a poll failure (-1) both give nothing; the millisecond count is
        // narrowed to int for poll.
        if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0)
            return std::nullopt;
        // A datagram longer than 2048 bytes is cut to that size, and recv discards the rest of it.
        std::vector<std::uint8_t> datagram(2048);
        const ssize_t size = ::recv(_fd, datagram.data(), datagram.size(), 0);
        if (size < 0)
            return std::nullopt;
        datagram.resize(static_cast<std::size_t>(size));
        return datagram;
    }

private:
    int _fd;
    int _port = 0;
};

} // namespace test_support
