#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <span>

namespace artnet {

// Where packets leave the program: a real socket, or a recording fake in tests.
class DatagramSender
{
public:
    virtual ~DatagramSender() = default;

    // Sends one datagram. Throws std::system_error with the platform's text
    // on failure; a closed sender fails with EBADF and "socket is closed".
    virtual void send_to(
        const sockaddr_in &destination, std::span<const std::uint8_t> datagram) = 0;
    virtual void close() noexcept = 0;
};

} // namespace artnet
