#pragma once

#include "universe.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace artnet {

constexpr int ARTNET_PORT = 6454;
constexpr std::size_t PACKET_SIZE = 18 + UNIVERSE_SIZE;

// One ArtDmx packet carrying the whole universe. `universe` is the 15-bit
// Port-Address (Net in bits 14-8, Sub-Net and Universe in bits 7-0).
std::array<std::uint8_t, PACKET_SIZE> build_packet(
    std::span<const std::uint8_t, UNIVERSE_SIZE> dmx_data, std::uint8_t sequence, int universe = 0);

} // namespace artnet
