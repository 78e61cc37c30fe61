/*
 * Keeps the 512 channel values behind one mutex; each method holds it for a single write, fill or
 * copy, and set_channel maps channel 1 to index 0.
 */
#include "universe.h"

#include <cstddef>

namespace artnet {

void Universe::set_channel(int channel, std::uint8_t value)
{
    if (channel < 1 || channel > UNIVERSE_SIZE)
        return;
    const std::lock_guard lock(_mutex);
    _channels[static_cast<std::size_t>(channel - 1)] = value;
}

void Universe::zero_all_channels()
{
    const std::lock_guard lock(_mutex);
    _channels.fill(0);
}

std::array<std::uint8_t, UNIVERSE_SIZE> Universe::snapshot() const
{
    const std::lock_guard lock(_mutex);
    return _channels;
}

} // namespace artnet
