#pragma once

#include "line_log.h"
#include "ticker.h"

#include <chrono>
#include <optional>

namespace artnet {

// A timerfd on the monotonic clock, so a 30 ms tick wakes on the kernel's
// high-resolution timer rather than on whole milliseconds, and an eventfd
// for wake(). Where no timerfd can be had it says so once on the log and
// waits with ppoll() instead: the stream must never stop in silence.
// arm() and wait() belong to one thread; wake() may come from any.
class TimerfdTicker final : public Ticker
{
public:
    // Throws std::system_error when no eventfd can be had.
    explicit TimerfdTicker(LineLog &log);
    ~TimerfdTicker() override;
    TimerfdTicker(const TimerfdTicker &) = delete;
    TimerfdTicker &operator=(const TimerfdTicker &) = delete;

    void arm(std::chrono::nanoseconds delay) override;
    bool wait() override;
    void wake() override;

private:
    void _fall_back(const char *call, int error);
    bool _wait_timerfd();
    bool _wait_deadline();
    bool _take_wake();

    LineLog &_log;
    int _wake_fd = -1;
    int _timer_fd = -1;
    // Kept in both modes, so a timerfd that fails mid-run loses no arming.
    std::optional<std::chrono::steady_clock::time_point> _deadline;
};

} // namespace artnet
