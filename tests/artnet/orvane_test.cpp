/*
 * Checks artnet::Orvane through OrvaneFixture's recording sender and scripted resolver. It covers
 * how set_channel fills the universe, how each send builds a packet, numbers it and hands it to
 * the sender, and how failures, a changed address, close and the status report behave. sequence()
 * is the number the next packet will carry, and every send attempt consumes one, whether or not it
 * is sent.
 */
#include "orvane_fixture.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

using artnet::OutputState;

namespace {

class OrvaneTest : public OrvaneFixture
{
};

} // namespace

TEST_F(OrvaneTest, SendsTheUniverseToTheReceiverAndCountsOn)
{
    artnet::Orvane &sender = make();
    sender.set_channel(3, 200);
    // build_packet uses the current sequence without advancing it, so the packet that is sent must
    // match.
    const std::vector<std::uint8_t> expected = sender.build_packet();
    EXPECT_EQ(sender.build_packet(), expected) << "building changes nothing";

    sender.send();
    const auto sent = datagrams.datagrams();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].address, "127.0.0.1");
    EXPECT_EQ(sent[0].port, 6454);
    EXPECT_EQ(sent[0].bytes, expected);
    EXPECT_EQ(sender.sequence(), 1);
    EXPECT_EQ(out.str(), "");
}

TEST_F(OrvaneTest, ChannelsOutsideTheUniverseChangeNothing)
{
    artnet::Orvane &sender = make();
    // Channels are numbered 1 to 512; anything outside that range, including the int extremes, is
    // dropped.
    for (int channel : { 0, 513, -1, std::numeric_limits<int>::min() })
        sender.set_channel(channel, 99);
    sender.set_channel(512, 7);
    const auto dmx = sender.dmx_data();
    EXPECT_EQ(std::count(dmx.begin(), dmx.end(), 0), 511);
    // Channel n lands in dmx[n - 1], so channel 512 is dmx[511].
    EXPECT_EQ(dmx[511], 7);
}

TEST_F(OrvaneTest, ZeroAllChannelsKeepsTheSequence)
{
    artnet::Orvane &sender = make();
    sender.send();
    sender.set_channel(1, 10);
    sender.set_channel(300, 20);
    sender.zero_all_channels();
    const auto packet = sender.build_packet();
    // The earlier send left the sequence at 1; zeroing the data does not reset it.
    EXPECT_EQ(packet[12], 1);
    EXPECT_TRUE(std::all_of(packet.begin() + 18, packet.end(), [](auto b) { return b == 0; }));
}

TEST_F(OrvaneTest, SequenceRunsThroughZeroToTwoFiftyFiveAndWraps)
{
    artnet::Orvane &sender = make();
    for (int i = 0; i < 257; ++i)
        sender.send();
    const auto sent = datagrams.datagrams();
    ASSERT_EQ(sent.size(), 257u);
    EXPECT_EQ(sent[0].bytes[12], 0);
    EXPECT_EQ(sent[255].bytes[12], 255);
    // After 255 the byte wraps to 0, so 257 sends end with sequence() at 1.
    EXPECT_EQ(sent[256].bytes[12], 0);
    EXPECT_EQ(sender.sequence(), 1);
}

TEST_F(OrvaneTest, AFailedSendIsOneLineAndUsesUpItsNumber)
{
    artnet::Orvane &sender = make();
    datagrams.fail_with(ENETUNREACH);
    sender.send();
    EXPECT_EQ(
        lines(), std::vector<std::string> { "Send error: 127.0.0.1: Network is unreachable" });
    EXPECT_EQ(sender.sequence(), 1);

    datagrams.fail_with(0);
    sender.send();
    const auto sent = datagrams.datagrams();
    ASSERT_EQ(sent.size(), 1u);
    // Number 0 went to the failed send, so the first packet delivered carries 1.
    EXPECT_EQ(sent[0].bytes[12], 1) << "the receiver sees the gap";
    EXPECT_EQ(lines().size(), 1u);
}

TEST_F(OrvaneTest, ADottedAddressTakesEffectOnTheNextSend)
{
    artnet::Orvane &sender = make();
    sender.send();
    sender.set_ip("127.0.0.2");
    EXPECT_EQ(sender.ip(), "127.0.0.2");
    sender.send();
    const auto sent = datagrams.datagrams();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].address, "127.0.0.2");
    EXPECT_EQ(sent[1].bytes[12], 1) << "the same counter runs on";
    EXPECT_TRUE(names.hosts().empty()) << "a dotted address needs no look-up";
}

TEST_F(OrvaneTest, CloseStopsTheStreamAndEveryLaterSendFails)
{
    // A host name too: the closed socket is what the lines report.
    artnet::Orvane &sender = make("node");
    // Waits for the name's first look-up, so the later count of exactly one look-up holds.
    names.wait_started(1);
    sender.start_sending();
    sender.close();
    EXPECT_FALSE(sender.is_sending());
    EXPECT_TRUE(datagrams.closed());

    sender.send();
    sender.send();
    // Sends after close still use up their numbers, yet none reaches the sender.
    EXPECT_EQ(sender.sequence(), 2);
    const auto found = lines();
    ASSERT_EQ(found.size(), 2u);
    for (const std::string &line : found)
        EXPECT_EQ(line.rfind("Send error: socket is closed", 0), 0u) << line;
    EXPECT_EQ(datagrams.attempts(), 0u);
    EXPECT_EQ(names.hosts().size(), 1u) << "no look-ups after close";
}

TEST_F(OrvaneTest, StatusFollowsTheStream)
{
    artnet::Orvane &sender = make("127.0.0.9");
    EXPECT_EQ(sender.status().state, OutputState::waiting);
    EXPECT_EQ(sender.status().name, "127.0.0.9");
    EXPECT_EQ(sender.status().address, "");

    sender.start_sending();
    sender.send();
    datagrams.fail_with(EACCES);
    const auto before_failure = std::chrono::steady_clock::now();
    sender.send();
    artnet::OutputStatus status = sender.status();
    EXPECT_EQ(status.state, OutputState::streaming);
    EXPECT_EQ(status.address, "127.0.0.9");
    // packets_sent counts only the delivered packet and failed_sends the refused one, while
    // sequence counts both.
    EXPECT_EQ(status.packets_sent, 1u);
    EXPECT_EQ(status.failed_sends, 1u);
    EXPECT_EQ(status.last_error, "127.0.0.9: Permission denied");
    EXPECT_GE(status.last_error_at, before_failure);
    EXPECT_EQ(status.sequence, 2);

    sender.stop_sending();
    EXPECT_EQ(sender.status().state, OutputState::stopped);
}
