#pragma once

#include <chrono>

namespace artnet {

// The output engine's clock: a one-shot timer that can be woken early.
class Ticker
{
public:
    virtual ~Ticker() = default;

    // One shot `delay` from now, replacing any earlier arming. Throws
    // std::system_error.
    virtual void arm(std::chrono::nanoseconds delay) = 0;
    // Blocks until the armed time passed (true) or wake() was called (false).
    virtual bool wait() = 0;
    // Any thread: makes the current or next wait() return false.
    virtual void wake() = 0;
};

} // namespace artnet
