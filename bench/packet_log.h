#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bench {

constexpr int ARTNET_PORT = 6454;
// Channels kept per packet: the faders'.
constexpr std::size_t KEPT_CHANNELS = 16;

struct Packet
{
    // Kernel receive time, wall clock: the bench's own wake-ups do not
    // enter the figures.
    std::int64_t at_ns = 0;
    std::size_t size = 0;
    std::uint8_t sequence = 0;
    bool all_zero = false;
    std::array<std::uint8_t, KEPT_CHANNELS> channels {};
};

// Everything that arrives on ADDRESS:6454, logged by a thread of its own.
class PacketLog
{
public:
    // Throws std::system_error when the address cannot be bound (another
    // receiver holds it).
    explicit PacketLog(const std::string &address);
    ~PacketLog();
    PacketLog(const PacketLog &) = delete;
    PacketLog &operator=(const PacketLog &) = delete;

    const std::string &address() const { return _address; }

    // The packets that arrived from `from_ns` up to `to_ns`.
    std::vector<Packet> between(std::int64_t from_ns, std::int64_t to_ns) const;
    std::optional<Packet> last() const;

    // The first packet at or after `from_ns` that `match` accepts, waiting
    // at most `limit` for it.
    std::optional<Packet> wait_for(std::int64_t from_ns,
        const std::function<bool(const Packet &)> &match, std::chrono::milliseconds limit) const;

private:
    void _receive();

    std::string _address;
    int _fd = -1;
    int _wake[2] = { -1, -1 };
    mutable std::mutex _mutex;
    mutable std::condition_variable _arrived;
    std::vector<Packet> _packets;
    std::thread _thread;
};

struct StreamFigures
{
    std::size_t packets = 0;
    double per_second = 0;
    // Inter-packet intervals; nothing when fewer than two packets came.
    std::optional<double> median_ms;
    std::optional<double> p99_ms;
    std::optional<double> max_ms;
};

StreamFigures stream_figures(
    const std::vector<Packet> &packets, std::int64_t from_ns, std::int64_t to_ns);

// The value at rank p * (n - 1), rounded to the nearest rank.
double percentile(std::vector<double> values, double p);

} // namespace bench
