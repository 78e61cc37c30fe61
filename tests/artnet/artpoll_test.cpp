/*
 * Checks artnet::build_poll against the expected ArtPoll bytes, and artnet::parse_poll_reply on
 * ArtPollReply buffers. reply_bytes builds one well-formed reply that each test copies and alters.
 * parse_poll_reply returns either a reply or a ReplyFault, and the tests pin which inputs are
 * tolerated and which fault each refused one gets.
 */
#include "artdmx.h"
#include "artpoll.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// An Art-Net 4 reply (239 bytes) from 10.1.2.3, Net 0x12, Sub-Net 3.
std::vector<std::uint8_t> reply_bytes(std::size_t size = 239)
{
    // Unset fields stay zero; a size other than 239 trims or pads the same content, so one builder
    // serves the length cases.
    std::vector<std::uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), "Art-Net", 8);
    bytes[8] = 0x00;
    bytes[9] = 0x21;
    bytes[10] = 10, bytes[11] = 1, bytes[12] = 2, bytes[13] = 3;
    bytes[14] = 0x36, bytes[15] = 0x19;
    bytes[18] = 0x12;
    bytes[19] = 0x03;
    std::memcpy(&bytes[26], "Dimmer rack", 11);
    std::memcpy(&bytes[44], "Stage left dimmer rack", 22);
    bytes[173] = 2;
    bytes[174] = 0x80;
    bytes[175] = 0xc0; // outputs and inputs
    // Each output's Port-Address is Net, then Sub-Net, then the low nibble of its byte here, so
    // 0x05 and 0xf6 give 0x1235 and 0x1236.
    bytes[190] = 0x05;
    bytes[191] = 0xf6; // only the low nibble counts
    return bytes;
}

} // namespace

TEST(ArtPoll, IsTheArtNet4LayoutAskingForNoUnsolicitedReplies)
{
    const std::vector<std::uint8_t> expected = {
        'A', 'r', 't', '-', 'N', 'e', 't', 0, // ID
        0x00, 0x20, // OpPoll, low byte first
        0, 14, // protocol version 14
        0x00, // Flags: no replies on change, no diagnostics
        0x00, // DiagPriority
        0, 0, 0, 0, // target Port-Address range (unused with the flag clear)
        0, 0, // ESTA manufacturer
        0x00, 0xff, // OEM unknown
    };
    const auto poll = artnet::build_poll();
    EXPECT_EQ(std::vector<std::uint8_t>(poll.begin(), poll.end()), expected);
}

TEST(ParsePollReply, ReadsTheNodesAddressNamesAndOutputPortAddresses)
{
    const auto parsed = artnet::parse_poll_reply(reply_bytes());
    // The message is built only when the assertion fails, and only then does fault hold the
    // reason.
    ASSERT_TRUE(parsed.reply) << int(*parsed.fault);
    const artnet::PollReply &reply = *parsed.reply;
    EXPECT_EQ(reply.ip, (std::array<std::uint8_t, 4> { 10, 1, 2, 3 }));
    EXPECT_EQ(reply.short_name, "Dimmer rack");
    EXPECT_EQ(reply.long_name, "Stage left dimmer rack");
    EXPECT_EQ(reply.outputs, (std::vector<std::uint16_t> { 0x1235, 0x1236 }));
}

TEST(ParsePollReply, TakesOddButHarmlessContentAsFarAsItGoes)
{
    struct Case
    {
        const char *what;
        std::size_t size;
        void (*change)(std::vector<std::uint8_t> &);
        std::vector<std::uint16_t> outputs;
        const char *short_name;
    };
    // Each case changes one thing in a valid reply; 207 bytes is the shortest length accepted and
    // 512 the longest. With bytes 174 and 175 at 0x40 no port is an output, and a Net of 0x80
    // keeps only its low seven bits, giving 0x0035.
    const Case cases[] = {
        { "the shortest reply", 207, [](auto &) {}, { 0x1235, 0x1236 }, "Dimmer rack" },
        { "longer than today's", 512, [](auto &) {}, { 0x1235, 0x1236 }, "Dimmer rack" },
        { "name without its end", 239,
            [](auto &b) { std::fill_n(b.begin() + 26, 18, std::uint8_t('x')); }, { 0x1235, 0x1236 },
            "xxxxxxxxxxxxxxxxxx" },
        { "control and 8-bit bytes", 239,
            [](auto &b) {
                // The newline and the 0xe9 byte each come out as '?', while a name filling all 18
                // bytes with no zero is read whole.
                b[26] = '\n';
                b[27] = 0xe9;
            },
            { 0x1235, 0x1236 }, "??mmer rack" },
        { "more ports than four", 239,
            [](auto &b) {
                // The port count 0x01ff is read, but at most four port entries are used; the two
                // unset output bytes have low nibble 0, hence 0x1230.
                b[172] = 0x01;
                b[173] = 0xff;
                std::fill_n(b.begin() + 174, 4, std::uint8_t(0x80));
            },
            { 0x1235, 0x1236, 0x1230, 0x1230 }, "Dimmer rack" },
        { "input ports only", 239, [](auto &b) { b[174] = b[175] = 0x40; }, {}, "Dimmer rack" },
        { "Net's top bit set", 239, [](auto &b) { b[18] = 0x80; }, { 0x0035, 0x0036 },
            "Dimmer rack" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = reply_bytes(c.size);
        c.change(bytes);
        const auto parsed = artnet::parse_poll_reply(bytes);
        ASSERT_TRUE(parsed.reply);
        EXPECT_EQ(parsed.reply->outputs, c.outputs);
        EXPECT_EQ(parsed.reply->short_name, c.short_name);
    }
}

TEST(ParsePollReply, RefusesEverythingElseWithItsReason)
{
    using artnet::ReplyFault;
    std::vector<std::uint8_t> not_art_net = reply_bytes();
    not_art_net[7] = ' ';
    const auto poll_array = artnet::build_poll();
    const std::vector<std::uint8_t> poll(poll_array.begin(), poll_array.end());
    std::vector<std::uint8_t> cut = reply_bytes();
    // Nine bytes keep the ID but cut the OpCode in half.
    cut.resize(9);
    const auto dmx = artnet::build_packet(std::array<std::uint8_t, artnet::UNIVERSE_SIZE> {}, 1);
    struct Case
    {
        const char *what;
        std::vector<std::uint8_t> bytes;
        ReplyFault fault;
    };
    // The 22-byte ArtPoll and the 530-byte ArtDmx fall outside 207 to 512, yet both are reported
    // as other_op_code, so the OpCode is judged before the reply's size limits.
    const Case cases[] = {
        { "empty", {}, ReplyFault::too_short },
        { "a header cut short", cut, ReplyFault::too_short },
        { "one byte short", reply_bytes(206), ReplyFault::too_short },
        { "oversized", reply_bytes(513), ReplyFault::too_long },
        { "another protocol", not_art_net, ReplyFault::not_art_net },
        { "an ArtPoll (ours, looped back)", poll, ReplyFault::other_op_code },
        { "an ArtDmx", std::vector<std::uint8_t>(dmx.begin(), dmx.end()),
            ReplyFault::other_op_code },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto parsed = artnet::parse_poll_reply(c.bytes);
        EXPECT_FALSE(parsed.reply);
        ASSERT_TRUE(parsed.fault);
        EXPECT_EQ(*parsed.fault, c.fault);
    }
}
