#pragma once

#include "udp_socket.h"

#include <array>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace artnet {

constexpr int UNIVERSE_SIZE = 512;
constexpr int ARTNET_PORT = 6454;
constexpr std::size_t PACKET_SIZE = 18 + UNIVERSE_SIZE;

// The one DMX512 universe and its ArtDmx transmitter. Everything runs on the
// GUI thread, so nothing here is locked.
class Orvane
{
public:
    explicit Orvane(
        std::string ip = "127.0.0.1", int port = ARTNET_PORT, std::ostream &log = std::cout);

    // Channels are 1-based; anything outside 1..512 is ignored.
    void set_channel(int channel, std::uint8_t value);
    void zero_all_channels();
    std::vector<std::uint8_t> build_packet(int universe = 0) const;

    void set_ip(std::string new_ip);
    // Never reports to the caller: a failure is one "Send error:" line, and
    // the sequence number is used up either way.
    void send(int universe = 0);
    void stop_sending();
    void close();

    std::string ip;
    int port;
    UdpSocket sock;
    int sequence = 0;
    std::array<std::uint8_t, UNIVERSE_SIZE> dmx_data {};
    // Gates the refresh loop's ticks; its owner sets it when the loop starts.
    bool _running = false;

private:
    std::ostream &_log;
};

} // namespace artnet
