#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace artnet {

// An IPv4 UDP socket that is neither bound nor connected and has no options
// set. Owns its descriptor.
class UdpSocket
{
public:
    // Throws std::system_error when the platform refuses a socket.
    UdpSocket();
    ~UdpSocket();
    UdpSocket(UdpSocket &&other) noexcept;
    UdpSocket &operator=(UdpSocket &&other) noexcept;
    UdpSocket(const UdpSocket &) = delete;
    UdpSocket &operator=(const UdpSocket &) = delete;

    // Resolves host for this datagram alone (a dotted address directly, a
    // name through the resolver, IPv4 only). Throws std::system_error or
    // std::runtime_error with the platform's text on any failure.
    void send_to(const std::string &host, int port, std::span<const std::uint8_t> datagram) const;
    void close() noexcept;
    bool is_open() const { return _fd >= 0; }

private:
    int _fd = -1;
};

} // namespace artnet
