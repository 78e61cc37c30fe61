#pragma once

#include "artdmx.h"
#include "artpoll.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace artnet {

// A node that answered, under the address its reply came from.
struct FoundNode
{
    std::string address;
    PollReply reply;

    // Whether it outputs `port_address` (0: Net 0, Sub-Net 0, Universe 0).
    bool outputs(std::uint16_t port_address) const;
};

struct SearchReport
{
    // One per address, in the order of their first answer; a node with
    // more than four ports answers more than once and its outputs are
    // gathered here.
    std::vector<FoundNode> nodes;
    // Datagrams that were no ArtPollReply (polls, ours included, are not
    // counted: they are the normal traffic of a search).
    std::size_t ignored = 0;
    // Set when nothing could be searched: why the port could not be had.
    std::string bind_error;
    // Another socket on this machine is bound to the port too, so some
    // unicast answers may reach it instead.
    bool port_shared = false;
    // Broadcast addresses the poll could not be sent to, with the reason.
    std::vector<std::string> send_errors;
};

// The directed broadcast address of every IPv4 interface that is up, in
// dotted form. Loopback, which lists none, gets that of 127.0.0.0/8.
std::vector<std::string> broadcast_addresses();

// Whether a socket other than the one with `own_inode` is bound to UDP
// `port` on this machine, as the kernel lists them.
bool port_held_elsewhere(int port, unsigned long own_inode);

// One search for Art-Net nodes: binds its own socket to `port` (with
// SO_REUSEADDR, only for the search, and just before polling, since a
// unicast answer reaches only the socket bound to the port last), sends an
// ArtPoll to every broadcast address, and listens for `listen`. Each new
// node is handed to `found` as it answers, on the calling thread. A stop
// request ends the listening early. Nothing here throws for network
// trouble: the report says what went wrong.
SearchReport search_receivers(std::chrono::milliseconds listen,
    const std::function<void(const FoundNode &)> &found, const std::stop_token &stop = {},
    int port = ARTNET_PORT, const std::vector<std::string> &targets = broadcast_addresses());

} // namespace artnet
