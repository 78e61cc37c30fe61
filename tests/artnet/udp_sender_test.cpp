#include "orvane.h"
#include "udp_receiver.h"
#include "udp_sender.h"

#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

// The real socket and resolver, on the loopback interface only.
namespace {

sockaddr_in loopback(const char *dotted, int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // The port is narrowed to 16 bits and put in network byte order; for example, 6454 goes out as
    // the bytes 0x19 0x36.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, dotted, &address.sin_addr);
    return address;
}

std::string dotted(in_addr address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

} // namespace

TEST(UdpSender, DeliversOneDatagramWhole)
{
    test_support::UdpReceiver receiver;
    artnet::UdpSender sender;
    std::vector<std::uint8_t> datagram(artnet::PACKET_SIZE);
    // Each byte holds its index mod 256, so truncation or reordering makes the comparison fail.
    for (std::size_t i = 0; i < datagram.size(); ++i)
        datagram[i] = static_cast<std::uint8_t>(i);

    sender.send_to(loopback("127.0.0.1", receiver.port()), datagram);
    const auto received = receiver.receive(std::chrono::seconds(2));
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, datagram);
}

TEST(UdpSender, RefusesBroadcastAndAClosedSocket)
{
    artnet::UdpSender open;
    artnet::UdpSender closed;
    closed.close();
    struct Case
    {
        const char *name;
        // A reference lets the closed sender's state reach the loop without a copy.
        artnet::UdpSender &sender;
        int error;
        const char *text;
    };
    // No SO_BROADCAST: the loopback network's broadcast address is refused.
    for (const Case c : { Case { "broadcast", open, EACCES, "127.255.255.255: " },
             Case { "closed", closed, EBADF, "socket is closed" } }) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> datagram(artnet::PACKET_SIZE);
        try {
            // Both cases use the broadcast target; the closed socket must fail with EBADF before
            // the address is considered.
            c.sender.send_to(loopback("127.255.255.255", 9), datagram);
            ADD_FAILURE() << "the send went through";
        } catch (const std::system_error &e) {
            EXPECT_EQ(e.code().value(), c.error);
            // rfind at position 0 equal to 0 means the message starts with the expected prefix.
            EXPECT_EQ(std::string(e.what()).rfind(c.text, 0), 0u) << e.what();
        }
    }
}

TEST(SystemResolver, AnswersFromTheHostsFileAndRejectsAMalformedName)
{
    artnet::SystemResolver resolver;
    EXPECT_EQ(dotted(resolver.resolve("localhost")), "127.0.0.1");
    // An empty label is refused before any query could leave the machine.
    try {
        resolver.resolve("a..b");
        ADD_FAILURE() << "a..b resolved";
    } catch (const std::exception &e) {
        // The error message must start with the offending name.
        EXPECT_EQ(std::string(e.what()).rfind("a..b: ", 0), 0u) << e.what();
    }
}

TEST(Orvane, StreamsOverTheRealSocket)
{
    test_support::UdpReceiver receiver;
    std::ostringstream out;
    artnet::LineLog log(out);
    artnet::Orvane sender("127.0.0.1", receiver.port(), log);
    sender.set_channel(3, 200);
    // The packet is built after set_channel, so it carries channel 3 at 200.
    const auto expected = sender.build_packet();

    sender.send();
    const auto received = receiver.receive(std::chrono::seconds(2));
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, expected);
    // An empty log means the send wrote no error line.
    EXPECT_EQ(out.str(), "");
}
