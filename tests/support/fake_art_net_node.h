/*
 * Builds poll reply datagrams byte by byte and runs a fake node. FakeArtNetNode binds a UDP socket
 * on the given port, and a worker thread then polls that socket. The worker counts each datagram
 * that passes a header check as a poll and answers its sender with the junk datagrams followed by
 * the reply. The stop flag and the poll count are atomics shared between that worker and the test
 * thread. The destructor stops and joins the worker before closing the socket.
 */
#pragma once

#include "free_port.h"

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace test_support {

// An ArtPollReply as an Art-Net 4 node sends it, outputting the given
// Port-Addresses on its first ports.
inline std::vector<std::uint8_t> poll_reply_bytes(const std::string &short_name,
    const std::string &long_name, const std::vector<std::uint16_t> &outputs)
{
    // Zero-filled, so every field not set below stays zero and names shorter than their limit end
    // in zeros.
    std::vector<std::uint8_t> bytes(239, 0);
    std::memcpy(bytes.data(), "Art-Net", 8);
    bytes[9] = 0x21;
    bytes[10] = 127, bytes[13] = 1;
    bytes[14] = 0x36, bytes[15] = 0x19;
    if (!outputs.empty()) {
        // The first output is spread over bytes 18, 19 and 190: 0x123 gives byte 18 = 0x01, byte
        // 19 = 0x02 and, below, byte 190 = 0x03.
        bytes[18] = std::uint8_t(outputs[0] >> 8 & 0x7f);
        bytes[19] = std::uint8_t(outputs[0] >> 4 & 0x0f);
    }
    // At most 17 bytes go into the 18 before offset 44, so byte 43 always stays zero.
    std::memcpy(&bytes[26], short_name.data(), std::min<std::size_t>(short_name.size(), 17));
    std::memcpy(&bytes[44], long_name.data(), std::min<std::size_t>(long_name.size(), 63));
    bytes[173] = std::uint8_t(outputs.size());
    for (std::size_t i = 0; i < outputs.size() && i < 4; ++i) {
        bytes[174 + i] = 0x80;
        bytes[190 + i] = std::uint8_t(outputs[i] & 0x0f);
    }
    return bytes;
}

// A node on loopback that answers each ArtPoll it hears on `port` (sent to
// 127.255.255.255) with `junk` datagrams and then `reply`, all to the
// poller's address. It binds before the search does, as a real node would.
class FakeArtNetNode
{
public:
    FakeArtNetNode(
        int port, std::vector<std::uint8_t> reply, std::vector<std::vector<std::uint8_t>> junk = {})
        : _fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
        , _reply(std::move(reply))
        , _junk(std::move(junk))
    {
        const int yes = 1;
        ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::bind(_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
            throw std::system_error(errno, std::generic_category(), "bind the fake node");
        // Started only after bind succeeded, so a throwing constructor leaves no thread running.
        _thread = std::thread([this] { _answer(); });
    }
    ~FakeArtNetNode()
    {
        // The worker is joined before close, so it never polls a closed descriptor.
        _stop = true;
        _thread.join();
        ::close(_fd);
    }
    FakeArtNetNode(const FakeArtNetNode &) = delete;
    FakeArtNetNode &operator=(const FakeArtNetNode &) = delete;

    int polls_heard() const { return _polls; }

private:
    void _answer()
    {
        std::array<std::uint8_t, 2048> buffer {};
        while (!_stop) {
            pollfd ready { _fd, POLLIN, 0 };
            // The 20 ms timeout bounds how long the worker takes to notice _stop.
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            sockaddr_in from {};
            socklen_t length = sizeof from;
            const ssize_t size = ::recvfrom(
                _fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&from), &length);
            // Datagrams shorter than 10 bytes, or without 0x00, 0x20 at bytes 8 and 9, are ignored
            // and not counted. The reply built above carries 0x21 at byte 9, so it never counts.
            if (size < 10 || buffer[8] != 0x00 || buffer[9] != 0x20)
                continue;
            ++_polls;
            // The junk goes out first, so the poller must skip it to reach the reply.
            for (const auto &datagram : _junk)
                _send(datagram, from);
            _send(_reply, from);
        }
    }

    void _send(const std::vector<std::uint8_t> &datagram, const sockaddr_in &to)
    {
        ::sendto(_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&to),
            sizeof to);
    }

    int _fd;
    std::vector<std::uint8_t> _reply;
    std::vector<std::vector<std::uint8_t>> _junk;
    std::atomic<bool> _stop = false;
    // Atomic because the worker increments it while polls_heard reads it from the test thread.
    std::atomic<int> _polls = 0;
    std::thread _thread;
};

} // namespace test_support
