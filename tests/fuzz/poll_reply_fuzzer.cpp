/*
 * Feeds each fuzz input straight to the poll-reply parser as bytes, with no file in between, and
 * aborts on any broken promise so that libFuzzer keeps that input.
 */
#include "artpoll.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const artnet::ParsedReply parsed = artnet::parse_poll_reply({ data, size });
    // Exactly one of reply and fault is set, never both and never neither.
    fuzz::check(parsed.reply.has_value() != parsed.fault.has_value());
    if (!parsed.reply)
        return 0;
    fuzz::check(size >= artnet::MIN_POLL_REPLY_SIZE && size <= artnet::MAX_POLL_REPLY_SIZE);
    const artnet::PollReply &reply = *parsed.reply;
    fuzz::check(reply.short_name.size() <= 18 && reply.long_name.size() <= 64);
    for (const std::string *name : { &reply.short_name, &reply.long_name })
        for (const char c : *name)
            fuzz::check(c >= 0x20 && c < 0x7f);
    fuzz::check(reply.outputs.size() <= 4);
    // Each output port address must fit in 15 bits, so it stays below 0x8000.
    for (const std::uint16_t port_address : reply.outputs)
        fuzz::check(port_address < 0x8000);
    return 0;
}
