/*
 * Exercises the Art-Net receiver search against a fake node on a free loopback port. The first
 * test checks that broadcast_addresses lists the loopback broadcast. The search tests check that
 * search_receivers reports exactly one node, counts every junk datagram as ignored, returns a port
 * it cannot bind as error text rather than throwing, and returns early on a stop request. Every
 * search is given LOOPBACK as its only target list.
 */
#include "fake_art_net_node.h"
#include "receiver_search.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
using test_support::FakeArtNetNode;

namespace {

// The loopback network's broadcast address, given as the search's only target so the poll reaches
// the fake node on this machine.
const std::vector<std::string> LOOPBACK = { "127.255.255.255" };

} // namespace

TEST(BroadcastAddresses, IncludeLoopbacksOwn)
{
    const std::vector<std::string> addresses = artnet::broadcast_addresses();
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.255.255.255"), addresses.end());
}

TEST(SearchReceivers, ListsANodeOnceAndCountsTheJunkAroundItsAnswer)
{
    const int port = test_support::free_udp_port();
    // Five datagrams that must not count as nodes: an empty one, a bare prefix of the ID, 4000
    // bytes of 'A', a truncated poll reply and a header whose little-endian OpCode 0x5000 names
    // ArtDmx.
    std::vector<std::vector<std::uint8_t>> junk = {
        {}, { 'A', 'r', 't' }, std::vector<std::uint8_t>(4000, 0x41), // oversized
        test_support::poll_reply_bytes("x", "y", { 0 }), // then cut short below
        { 'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50 }, // ArtDmx OpCode
    };
    // Keeps only the reply's first 100 bytes, so it has a reply's header but not its tail.
    junk[3].resize(100);
    // The node answers the poll with one valid reply and also sends the junk datagrams.
    const FakeArtNetNode node(port,
        test_support::poll_reply_bytes("Dimmer rack", "Stage left dimmer rack", { 0x0000, 0x0001 }),
        junk);

    std::vector<std::string> found;
    const artnet::SearchReport report = artnet::search_receivers(
        500ms, [&](const artnet::FoundNode &n) { found.push_back(n.address); }, {}, port, LOOPBACK);

    EXPECT_EQ(report.bind_error, "");
    EXPECT_TRUE(report.send_errors.empty());
    // ASSERT rather than EXPECT, because the next line indexes nodes[0].
    ASSERT_EQ(report.nodes.size(), 1u);
    const artnet::FoundNode &dimmer = report.nodes[0];
    EXPECT_EQ(dimmer.address, "127.0.0.1");
    EXPECT_EQ(dimmer.reply.short_name, "Dimmer rack");
    EXPECT_EQ(dimmer.reply.long_name, "Stage left dimmer rack");
    EXPECT_TRUE(dimmer.outputs(0));
    EXPECT_EQ(found, std::vector<std::string> { "127.0.0.1" });
    // Each junk datagram is counted once, five in all.
    EXPECT_EQ(report.ignored, junk.size());
    EXPECT_TRUE(report.port_shared) << "the node holds the port too";
    // A single target address means a single poll.
    EXPECT_EQ(node.polls_heard(), 1);
}

TEST(SearchReceivers, APortItCannotHaveIsReportedNotThrown)
{
    // Bound without SO_REUSEADDR, so nobody else may bind the port.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Port 0 with any address lets the kernel pick a free port; getsockname reads that port back.
    sockaddr_in local {};
    local.sin_family = AF_INET;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length);

    const artnet::SearchReport report =
        artnet::search_receivers(100ms, nullptr, {}, ntohs(local.sin_port), LOOPBACK);
    ::close(fd);
    EXPECT_EQ(report.bind_error, "Address already in use");
    EXPECT_TRUE(report.nodes.empty());
}

TEST(SearchReceivers, AStopRequestEndsTheListening)
{
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    // Would listen for the length of the test run's limit without the stop.
    const artnet::SearchReport report = artnet::search_receivers(
        1h, nullptr, stop.get_token(), test_support::free_udp_port(), LOOPBACK);
    stopper.join();
    EXPECT_TRUE(report.nodes.empty());
}
