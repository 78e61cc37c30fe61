#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace artnet {

constexpr int UNIVERSE_SIZE = 512;

// The 512 DMX channels. Written from the GUI thread and read by the output
// engine, so every access is a short locked copy.
class Universe
{
public:
    // Channels are 1-based; anything outside 1..512 is ignored.
    void set_channel(int channel, std::uint8_t value);
    void zero_all_channels();
    // A consistent copy: a packet never mixes two states of the faders.
    std::array<std::uint8_t, UNIVERSE_SIZE> snapshot() const;

private:
    mutable std::mutex _mutex;
    std::array<std::uint8_t, UNIVERSE_SIZE> _channels {};
};

} // namespace artnet
