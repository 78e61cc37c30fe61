/*
 * Checks artnet::build_packet against the fixed ArtDmx layout: an 18-byte header followed by the
 * channel bytes, with the sequence at byte 12 and the Port-Address split over bytes 14 and 15.
 * expect_bytes compares a run of bytes starting at a given offset and reports the offset of each
 * mismatch.
 */
#include "artdmx.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Universe = std::array<std::uint8_t, artnet::UNIVERSE_SIZE>;

constexpr std::array<std::uint8_t, 18> FIRST_PACKET_HEADER = {
    0x41, 0x72, 0x74, 0x2D, 0x4E, 0x65, 0x74, 0x00, // ID "Art-Net\0"
    0x00, 0x50, // OpCode OpDmx, low byte first
    0x00, // ProtVerHi
    0x0E, // ProtVerLo
    0x00, // Sequence
    0x00, // Physical
    0x00, // SubUni
    0x00, // Net
    0x02, 0x00, // Length 512, high byte first
};

template <typename Packet>
void expect_bytes(
    const Packet &actual, std::size_t offset, const std::vector<std::uint8_t> &expected)
{
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(int(actual.at(offset + i)), int(expected[i])) << "at offset " << offset + i;
}

} // namespace

TEST(BuildPacket, FirstPacketIsTheHeaderAndASilentUniverse)
{
    const auto packet = artnet::build_packet(Universe {}, 0);
    // 18 header bytes plus the 512 data bytes give 530.
    ASSERT_EQ(packet.size(), 530u);
    expect_bytes(packet, 0, { FIRST_PACKET_HEADER.begin(), FIRST_PACKET_HEADER.end() });
    for (std::size_t i = 18; i < packet.size(); ++i)
        ASSERT_EQ(packet[i], 0) << "data byte " << i - 18;
}

TEST(BuildPacket, CarriesTheUniverseInChannelOrderAndTheSequence)
{
    Universe dmx {};
    for (std::size_t i = 0; i < dmx.size(); ++i)
        dmx[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const auto packet = artnet::build_packet(dmx, 0xFF);
    EXPECT_EQ(packet[12], 0xFF);
    // The header around the sequence byte is untouched by the data.
    expect_bytes(packet, 13, { 0x00, 0x00, 0x00, 0x02, 0x00 });
    for (std::size_t i = 0; i < dmx.size(); ++i)
        ASSERT_EQ(packet[18 + i], dmx[i]) << "channel " << i + 1;
}

TEST(BuildPacket, PortAddressSplitsIntoSubUniAndNet)
{
    struct Case
    {
        int port_address;
        std::uint8_t sub_uni;
        std::uint8_t net;
    };
    // 291 is 0x123, so the low byte 0x23 goes to SubUni and the rest, 1, to Net; 0x7FFF, the
    // largest 15-bit value, gives 255 and 127.
    for (const Case c : { Case { 291, 0x23, 1 }, Case { 0x7FFF, 255, 127 }, Case { 0, 0, 0 } }) {
        SCOPED_TRACE(c.port_address);
        const auto packet = artnet::build_packet(Universe {}, 0, c.port_address);
        EXPECT_EQ(packet[14], c.sub_uni);
        EXPECT_EQ(packet[15], c.net);
    }
}
