#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace artnet {

constexpr std::uint16_t OP_POLL = 0x2000;
constexpr std::uint16_t OP_POLL_REPLY = 0x2100;
constexpr std::size_t POLL_SIZE = 22;
// The shortest reply the protocol has ever had (up to and including the MAC
// address); later revisions append fields, so longer ones are read too, up
// to a bound that no revision comes near.
constexpr std::size_t MIN_POLL_REPLY_SIZE = 207;
constexpr std::size_t MAX_POLL_REPLY_SIZE = 512;

// An ArtPoll as Art-Net 4 sends it: no diagnostics, and no replies asked
// for when a node's state changes later, since nothing polls in the
// background.
std::array<std::uint8_t, POLL_SIZE> build_poll();

// What one ArtPollReply says about its node.
struct PollReply
{
    std::array<std::uint8_t, 4> ip {};
    // Printable ASCII only: anything else shows as '?'.
    std::string short_name;
    std::string long_name;
    // The 15-bit Port-Address of each port that outputs DMX, in port order.
    std::vector<std::uint16_t> outputs;
};

enum class ReplyFault { too_short, too_long, not_art_net, other_op_code };

// Reads `datagram` as an ArtPollReply. Anything else, malformed or not, is
// a fault and never more.
struct ParsedReply
{
    std::optional<PollReply> reply;
    std::optional<ReplyFault> fault;
};
ParsedReply parse_poll_reply(std::span<const std::uint8_t> datagram);

} // namespace artnet
