#pragma once

#include "datagram_sender.h"

namespace artnet {

// An IPv4 UDP socket that is neither bound nor connected and has no options
// set, so a broadcast destination is refused. Owns its descriptor. Not
// thread-safe: Orvane serializes its calls.
class UdpSender final : public DatagramSender
{
public:
    // Throws std::system_error when the platform refuses a socket.
    UdpSender();
    ~UdpSender() override;
    UdpSender(UdpSender &&other) noexcept;
    UdpSender &operator=(UdpSender &&other) noexcept;
    UdpSender(const UdpSender &) = delete;
    UdpSender &operator=(const UdpSender &) = delete;

    void send_to(const sockaddr_in &destination, std::span<const std::uint8_t> datagram) override;
    void close() noexcept override;

private:
    int _fd = -1;
};

} // namespace artnet
