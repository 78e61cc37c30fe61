#pragma once

#include "bench_process.h"
#include "packet_log.h"
#include "report.h"
#include "x_session.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace bench {

struct Options;

// The fader values both senders start with: the all-zero blackout can then
// be told from an ordinary packet.
constexpr std::array<int, KEPT_CHANNELS> POSITIONS { 100, 110, 120, 130, 140, 150, 160, 170, 60, 70,
    80, 90, 100, 110, 120, 130 };
// The console's accent colour, which its buttons, entries and troughs take.
constexpr Rgb ACCENT { 0x00, 0xc0, 0x00 };

// One console, in a data folder of its own, and one floor_sender, started
// at the same moment.
class Pair
{
public:
    // `x` runs the console on that X server; without one it is headless.
    Pair(const Options &options, PacketLog &console_log, PacketLog &floor_log,
        const std::string &console_address, const XServer *x);

    // Waits for both first packets; false when either is missing.
    bool wait_for_first(std::chrono::milliseconds limit);

    Child &console() { return *_console; }
    Child &floor() { return *_floor; }
    std::string console_output() const;

    PacketLog &console_log;
    PacketLog &floor_log;
    std::optional<Packet> console_first;
    std::optional<Packet> floor_first;

private:
    TempDir _dir;
    std::unique_ptr<Child> _console;
    std::unique_ptr<Child> _floor;
};

struct Side
{
    StreamFigures stream;
    std::optional<double> cpu_percent;
};

struct Phase
{
    Side console;
    Side floor;
    std::int64_t from_ns = 0;
    std::int64_t to_ns = 0;
};

// Measures both streams for `seconds`, while `drive` (if any) works the
// console until the given wall-clock time.
Phase measure(
    Pair &pair, double seconds, const std::function<void(std::int64_t until_ns)> &drive = {});

struct Stop
{
    // From SIGTERM to the exit; nothing when it had to be killed.
    std::optional<double> exit_ms;
    std::optional<int> status;
    // The last packet came after the signal and was all zero.
    bool blackout = false;
};

Stop stop(Child &process, PacketLog &log);

std::optional<double> peak_rss_mib(pid_t pid);

struct StreamGoals
{
    // Console median at most this far above the floor's.
    std::optional<double> median_over_floor_ms;
    // ... or, when set, this far from it either way.
    std::optional<double> median_within_ms;
    std::optional<double> p99_over_floor_ms;
    std::optional<double> cpu_ratio;
};

void add_stream_rows(
    Report &report, const std::string &label, const Phase &phase, const StreamGoals &goals);
void add_startup_rows(Report &report, Pair &pair, std::optional<double> goal_ms);
void add_rss_rows(Report &report, Pair &pair);
void add_stop_rows(
    Report &report, const Stop &console, const Stop &floor, std::optional<double> goal_ms);

// Progress goes to standard error, so standard output is the table alone.
void progress(const std::string &text);

} // namespace bench
