/*
 * Collects every datagram reaching a loopback UDP receiver, stamped with steady_clock time on
 * arrival, for a console pointed at port(). A thread started in the constructor loops on 50 ms
 * receives and appends each one under a mutex. While that thread runs, packets() and intervals()
 * read copies under the same mutex. The destructor sets the stop flag and joins, so it waits about
 * one receive timeout at most.
 */
#pragma once

#include "udp_receiver.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

// Every packet the console sends to a loopback port, with the time it
// arrived, taken on a thread of its own.
class PacketArrivals
{
public:
    using Clock = std::chrono::steady_clock;
    struct Packet
    {
        Clock::time_point at;
        std::vector<std::uint8_t> bytes;
    };

    PacketArrivals() : _socket("127.0.0.1", 0)
    {
        _thread = std::thread([this] {
            while (!_stop) {
                if (auto packet = _socket.receive(std::chrono::milliseconds(50))) {
                    const std::lock_guard lock(_mutex);
                    // The time is taken after receive returns, so it includes this thread's
                    // wake-up, unlike a kernel stamp.
                    _packets.push_back({ Clock::now(), std::move(*packet) });
                }
            }
        });
    }
    ~PacketArrivals()
    {
        _stop = true;
        _thread.join();
    }
    PacketArrivals(const PacketArrivals &) = delete;
    PacketArrivals &operator=(const PacketArrivals &) = delete;

    int port() const { return _socket.port(); }

    std::vector<Packet> packets()
    {
        const std::lock_guard lock(_mutex);
        return _packets;
    }

    // Gaps between packets that arrived within [from, to), in ms.
    std::vector<double> intervals(Clock::time_point from, Clock::time_point to)
    {
        const std::lock_guard lock(_mutex);
        std::vector<double> gaps;
        for (std::size_t i = 1; i < _packets.size(); ++i) {
            // A gap counts only when both of its packets lie in the window. With from at 0 ms, to
            // at 100 ms and arrivals at 95 and 105 ms, that gap is left out.
            if (_packets[i - 1].at >= from && _packets[i].at < to)
                gaps.push_back(
                    std::chrono::duration<double, std::milli>(_packets[i].at - _packets[i - 1].at)
                        .count());
        }
        return gaps;
    }

private:
    test_support::UdpReceiver _socket;
    std::mutex _mutex;
    std::vector<Packet> _packets;
    std::atomic<bool> _stop = false;
    std::thread _thread;
};

} // namespace bench
