#pragma once

#include "orvane.h"
#include "ticker.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace artnet {

// The refresh loop on a thread of its own: only this thread ticks and
// sends, so a slow send never reaches the GUI thread, which only hands
// over values and, at shutdown, waits for the blackout with a deadline.
class OutputEngine
{
public:
    OutputEngine(Orvane &orvane, std::unique_ptr<Ticker> ticker);
    // Stops the thread and waits for it; sends nothing.
    ~OutputEngine();
    OutputEngine(const OutputEngine &) = delete;
    OutputEngine &operator=(const OutputEngine &) = delete;

    // Starts the thread: after `first_delay` it starts sending and runs the
    // first tick at once, then one tick `interval` after each send returned.
    // Throws std::system_error when no thread can be had.
    void start(std::chrono::milliseconds first_delay, std::chrono::milliseconds interval);
    // Used from the next re-arming on.
    void set_interval(std::chrono::milliseconds interval);

    // Ends the loop, then zeroes the universe and sends one packet from the
    // engine's thread, even if start() was never called. True when that send
    // returned within `deadline`. Nothing is sent after it.
    bool blackout(std::chrono::milliseconds deadline);

private:
    void _run(std::optional<std::chrono::milliseconds> first_delay);
    void _loop(std::chrono::milliseconds first_delay);
    bool _next_tick();
    bool _leaving();
    std::chrono::milliseconds _current_interval();
    void _send_blackout();

    Orvane &_orvane;
    const std::unique_ptr<Ticker> _ticker;

    std::mutex _mutex;
    std::condition_variable _changed;
    std::chrono::milliseconds _interval { 0 };
    bool _blackout_requested = false;
    bool _blackout_done = false;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace artnet
