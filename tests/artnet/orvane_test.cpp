#include "orvane.h"
#include "udp_receiver.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <sstream>

using artnet::Orvane;

namespace {

constexpr std::array<std::uint8_t, 18> NEW_SENDER_HEADER = {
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

class OrvaneTest : public ::testing::Test
{
protected:
    std::ostringstream log;
    // Nobody listens on this port of the loopback address: sends succeed.
    Orvane sender { "127.0.0.1", 9, log };
};

void expect_bytes(const std::vector<std::uint8_t> &actual, std::size_t offset,
    const std::vector<std::uint8_t> &expected)
{
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(int(actual.at(offset + i)), int(expected[i])) << "at offset " << offset + i;
}

long line_count(const std::string &text)
{
    return std::count(text.begin(), text.end(), '\n');
}

} // namespace

TEST_F(OrvaneTest, NewSenderBuildsHeaderAndSilentUniverse)
{
    const auto packet = sender.build_packet();
    ASSERT_EQ(packet.size(), 530u);
    expect_bytes(packet, 0, { NEW_SENDER_HEADER.begin(), NEW_SENDER_HEADER.end() });
    for (std::size_t i = 18; i < packet.size(); ++i)
        ASSERT_EQ(packet[i], 0) << "data byte " << i - 18;
}

TEST_F(OrvaneTest, ChannelLandsAtItsOffset)
{
    struct Case
    {
        int channel;
        std::uint8_t value;
        std::size_t offset;
    };
    for (const Case c : { Case { 1, 255, 18 }, Case { 512, 7, 529 }, Case { 16, 128, 33 } }) {
        SCOPED_TRACE(c.channel);
        sender.set_channel(c.channel, c.value);
        EXPECT_EQ(sender.build_packet().at(c.offset), c.value);
    }
}

TEST_F(OrvaneTest, ChannelsOutsideTheUniverseChangeNothing)
{
    for (int channel : { 0, 513, -1 })
        sender.set_channel(channel, 99);
    for (std::uint8_t byte : sender.dmx_data)
        ASSERT_EQ(byte, 0);
}

TEST_F(OrvaneTest, PortAddressSplitsIntoSubUniAndNet)
{
    struct Case
    {
        int port_address;
        std::uint8_t sub_uni;
        std::uint8_t net;
    };
    for (const Case c : { Case { 291, 0x23, 1 }, Case { 0x7FFF, 255, 127 }, Case { 0, 0, 0 } }) {
        SCOPED_TRACE(c.port_address);
        const auto packet = sender.build_packet(c.port_address);
        EXPECT_EQ(packet[14], c.sub_uni);
        EXPECT_EQ(packet[15], c.net);
    }
}

TEST_F(OrvaneTest, BuildingTwiceGivesTheSamePacket)
{
    sender.set_channel(3, 200);
    EXPECT_EQ(sender.build_packet(), sender.build_packet());
}

TEST_F(OrvaneTest, ZeroAllChannelsKeepsTheSequence)
{
    sender.sequence = 41;
    sender.set_channel(1, 10);
    sender.set_channel(300, 20);
    sender.zero_all_channels();
    const auto packet = sender.build_packet();
    EXPECT_EQ(packet[12], 41);
    for (std::size_t i = 18; i < packet.size(); ++i)
        ASSERT_EQ(packet[i], 0);
}

TEST_F(OrvaneTest, SequenceRunsThroughZeroToTwoFiftyFiveAndWraps)
{
    sender.sequence = 255;
    EXPECT_EQ(sender.build_packet()[12], 0xFF);
    sender.send();
    EXPECT_EQ(sender.sequence, 0);
    sender.send();
    EXPECT_EQ(sender.sequence, 1);
    EXPECT_EQ(log.str(), "");
}

TEST(OrvaneSend, DeliversOneDatagramToTheReceiverAndFollowsSetIp)
{
    test_support::UdpReceiver first("127.0.0.1");
    test_support::UdpReceiver second("127.0.0.2", static_cast<std::uint16_t>(first.port()));
    std::ostringstream log;
    Orvane sender("127.0.0.1", first.port(), log);
    sender.set_channel(3, 200);

    sender.send();
    auto datagram = first.receive(std::chrono::seconds(2));
    ASSERT_TRUE(datagram);
    EXPECT_EQ(*datagram, [] {
        Orvane expected;
        expected.set_channel(3, 200);
        return expected.build_packet();
    }());

    sender.set_ip("127.0.0.2");
    sender.send();
    datagram = second.receive(std::chrono::seconds(2));
    ASSERT_TRUE(datagram);
    EXPECT_EQ((*datagram)[12], 1) << "the same counter runs on";
    EXPECT_FALSE(first.receive(std::chrono::milliseconds(0)));
    EXPECT_EQ(log.str(), "");
}

TEST(OrvaneSend, FailuresAreOneLineEachAndUseUpTheirNumber)
{
    test_support::UdpReceiver receiver;
    std::ostringstream log;
    // A name the resolver rejects on its own, so no query leaves the machine.
    Orvane sender("no such host", receiver.port(), log);

    sender.send();
    EXPECT_EQ(sender.sequence, 1);
    EXPECT_EQ(log.str().rfind("Send error: ", 0), 0u) << log.str();
    EXPECT_EQ(line_count(log.str()), 1);

    // The stream resumes once the address works, and the receiver sees the gap.
    sender.set_ip("127.0.0.1");
    sender.send();
    const auto datagram = receiver.receive(std::chrono::seconds(2));
    ASSERT_TRUE(datagram);
    EXPECT_EQ((*datagram)[12], 1);
}

TEST(OrvaneSend, BroadcastIsRefusedWithoutTheSocketOption)
{
    std::ostringstream log;
    Orvane sender("255.255.255.255", 6454, log);
    sender.send();
    EXPECT_EQ(log.str().rfind("Send error: ", 0), 0u) << log.str();
}

TEST(OrvaneSend, ClosedSenderStopsAndEverySendFails)
{
    std::ostringstream log;
    Orvane sender("127.0.0.1", 9, log);
    sender._running = true;
    sender.close();
    EXPECT_FALSE(sender._running);

    sender.send();
    EXPECT_EQ(sender.sequence, 1);
    EXPECT_EQ(log.str().rfind("Send error: ", 0), 0u) << log.str();
    EXPECT_EQ(line_count(log.str()), 1);
}
