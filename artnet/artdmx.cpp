/*
 * Lays out one ArtDmx packet. An 18-byte header holds the Art-Net ID, opcode, protocol version,
 * sequence and Port-Address, and the whole universe of channel data follows it.
 */
#include "artdmx.h"

#include <algorithm>

namespace artnet {

std::array<std::uint8_t, PACKET_SIZE> build_packet(
    std::span<const std::uint8_t, UNIVERSE_SIZE> dmx_data, std::uint8_t sequence, int universe)
{
    std::array<std::uint8_t, PACKET_SIZE> packet {};
    constexpr std::array<char, 8> ID = { 'A', 'r', 't', '-', 'N', 'e', 't', '\0' };
    std::copy(ID.begin(), ID.end(), packet.begin());
    packet[8] = 0x00; // OpCode OpDmx, low byte first
    packet[9] = 0x50;
    packet[10] = 0; // ProtVerHi
    packet[11] = 14; // ProtVerLo
    packet[12] = sequence;
    packet[13] = 0; // Physical
    packet[14] = static_cast<std::uint8_t>(universe & 0xFF); // SubUni
    // For example, universe 0x0123 gives SubUni 0x23 and Net 0x01. The 0x7F mask drops bit 15 and
    // anything above it.
    packet[15] = static_cast<std::uint8_t>((universe >> 8) & 0x7F); // Net
    packet[16] = static_cast<std::uint8_t>(UNIVERSE_SIZE >> 8); // Length, high byte first
    packet[17] = static_cast<std::uint8_t>(UNIVERSE_SIZE & 0xFF);
    std::copy(dmx_data.begin(), dmx_data.end(), packet.begin() + 18);
    return packet;
}

} // namespace artnet
