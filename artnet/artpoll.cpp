/*
 * Builds the ArtPoll request and reads ArtPollReply datagrams. parse_poll_reply checks the ID, the
 * opcode and then the length bounds before it reads any field at a fixed offset. Every offset used
 * is below MIN_POLL_REPLY_SIZE, so all reads stay inside the datagram. Names are cut at the first
 * NUL and shown as printable ASCII, and each DMX output port becomes a 15-bit Port-Address.
 */
#include "artpoll.h"

#include <algorithm>

namespace artnet {

namespace {

constexpr std::array<std::uint8_t, 8> ID { 'A', 'r', 't', '-', 'N', 'e', 't', '\0' };
constexpr std::uint8_t PROTOCOL_VERSION = 14;
// "Unknown / non-registered" in the manufacturers' OEM list.
constexpr std::uint16_t OEM_UNKNOWN = 0x00ff;

// Offsets in an ArtPollReply.
constexpr std::size_t OP_CODE = 8;
constexpr std::size_t IP_ADDRESS = 10;
constexpr std::size_t NET_SWITCH = 18;
constexpr std::size_t SUB_SWITCH = 19;
constexpr std::size_t SHORT_NAME = 26;
constexpr std::size_t SHORT_NAME_SIZE = 18;
constexpr std::size_t LONG_NAME = 44;
constexpr std::size_t LONG_NAME_SIZE = 64;
constexpr std::size_t NUM_PORTS_LO = 173;
constexpr std::size_t PORT_TYPES = 174;
constexpr std::size_t SW_OUT = 190;
constexpr std::size_t MAX_PORTS = 4;
constexpr std::uint8_t PORT_OUTPUTS_DMX = 0x80;

// Stops at the first NUL, or at the end of the field if there is none; bytes 'A', 0x07, 'B', 0
// give "A?B".
std::string printable(std::span<const std::uint8_t> field)
{
    std::string text;
    for (const std::uint8_t byte : field) {
        if (byte == 0)
            break;
        text += byte >= 0x20 && byte < 0x7f ? char(byte) : '?';
    }
    return text;
}

} // namespace

std::array<std::uint8_t, POLL_SIZE> build_poll()
{
    std::array<std::uint8_t, POLL_SIZE> poll {};
    std::copy(ID.begin(), ID.end(), poll.begin());
    // The opcode goes low byte first, so 0x2000 is written as 0x00, 0x20.
    poll[8] = std::uint8_t(OP_POLL & 0xff);
    poll[9] = std::uint8_t(OP_POLL >> 8);
    poll[10] = 0;
    poll[11] = PROTOCOL_VERSION;
    // Flags, DiagPriority, the target Port-Address range and the ESTA code
    // stay zero.
    poll[20] = std::uint8_t(OEM_UNKNOWN >> 8);
    poll[21] = std::uint8_t(OEM_UNKNOWN & 0xff);
    return poll;
}

ParsedReply parse_poll_reply(std::span<const std::uint8_t> datagram)
{
    // The ID and two opcode bytes must be present before the opcode can be compared. The full
    // length is checked only after, so a short datagram with another opcode reports other_op_code,
    // not too_short.
    if (datagram.size() < ID.size() + 2)
        return { std::nullopt, ReplyFault::too_short };
    if (!std::equal(ID.begin(), ID.end(), datagram.begin()))
        return { std::nullopt, ReplyFault::not_art_net };
    const unsigned op_code = datagram[OP_CODE] | unsigned(datagram[OP_CODE + 1]) << 8;
    if (op_code != OP_POLL_REPLY)
        return { std::nullopt, ReplyFault::other_op_code };
    if (datagram.size() < MIN_POLL_REPLY_SIZE)
        return { std::nullopt, ReplyFault::too_short };
    if (datagram.size() > MAX_POLL_REPLY_SIZE)
        return { std::nullopt, ReplyFault::too_long };

    PollReply reply;
    std::copy_n(datagram.begin() + IP_ADDRESS, reply.ip.size(), reply.ip.begin());
    reply.short_name = printable(datagram.subspan(SHORT_NAME, SHORT_NAME_SIZE));
    reply.long_name = printable(datagram.subspan(LONG_NAME, LONG_NAME_SIZE));
    // A port count above 4 is capped, so PORT_TYPES and SW_OUT are read at most four bytes in.
    const std::size_t ports = std::min<std::size_t>(datagram[NUM_PORTS_LO], MAX_PORTS);
    // The masks keep 7 bits of Net and 4 of Sub-Net, so stray high bits cannot leak into the
    // address.
    const unsigned net = datagram[NET_SWITCH] & 0x7fu;
    const unsigned sub_net = datagram[SUB_SWITCH] & 0x0fu;
    for (std::size_t port = 0; port < ports; ++port) {
        if (!(datagram[PORT_TYPES + port] & PORT_OUTPUTS_DMX))
            continue;
        const unsigned universe = datagram[SW_OUT + port] & 0x0fu;
        // For example, Net 0x01, Sub-Net 0x2 and SwOut 0x3 give Port-Address 0x0123.
        reply.outputs.push_back(std::uint16_t(net << 8 | sub_net << 4 | universe));
    }
    return { std::move(reply), std::nullopt };
}

} // namespace artnet
