#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <stdexcept>

namespace test_support {

// Stands in for the event loop's one-shot timers: records each request and
// runs them on demand, in the order they were armed.
class ManualScheduler
{
public:
    struct Armed
    {
        std::chrono::milliseconds delay;
        std::function<void()> action;
    };

    std::function<void(std::chrono::milliseconds, std::function<void()>)> as_function()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> action) {
            armed.push_back({ delay, std::move(action) });
        };
    }

    // Runs the earliest armed action and returns its delay.
    std::chrono::milliseconds run_next()
    {
        if (armed.empty())
            throw std::logic_error("nothing is armed");
        Armed next = std::move(armed.front());
        armed.pop_front();
        next.action();
        return next.delay;
    }

    std::deque<Armed> armed;
};

} // namespace test_support
