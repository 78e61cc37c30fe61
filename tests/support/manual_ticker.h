#pragma once

#include "bounded_wait.h"
#include "ticker.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace test_support {

// The output engine's clock, driven by the test: it records each armed
// delay, and time passes only when the test fires. ticker() hands out the
// Ticker; this object must outlive it.
class ManualTicker
{
public:
    std::unique_ptr<artnet::Ticker> ticker() { return std::make_unique<Handle>(_state); }

    // Until the engine armed its `count`-th delay and waits for it; returns
    // that delay.
    std::chrono::nanoseconds wait_armed(std::size_t count)
    {
        std::unique_lock lock(_state->mutex);
        wait_until(
            _state->changed, lock,
            [&] { return _state->delays.size() >= count && _state->waiting && !_state->expired; },
            "arming " + std::to_string(count));
        return _state->delays[count - 1];
    }

    // Lets the armed time pass: the waiting engine runs its tick.
    void fire()
    {
        {
            const std::lock_guard lock(_state->mutex);
            if (_state->delays.empty() || !_state->waiting)
                throw std::logic_error("fire() with nothing armed and waiting");
            _state->expired = true;
        }
        _state->changed.notify_all();
    }

    // Fires, then waits until the tick is over and the next one is armed;
    // returns the new delay.
    std::chrono::nanoseconds tick()
    {
        const std::size_t armed = delays().size();
        fire();
        return wait_armed(armed + 1);
    }

    std::vector<std::chrono::nanoseconds> delays() const
    {
        const std::lock_guard lock(_state->mutex);
        return _state->delays;
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::chrono::nanoseconds> delays;
        bool waiting = false;
        bool expired = false;
        bool woken = false;
    };

    class Handle final : public artnet::Ticker
    {
    public:
        explicit Handle(std::shared_ptr<State> state) : _state(std::move(state)) { }

        void arm(std::chrono::nanoseconds delay) override
        {
            const std::lock_guard lock(_state->mutex);
            _state->delays.push_back(delay);
            _state->expired = false;
            _state->changed.notify_all();
        }

        bool wait() override
        {
            std::unique_lock lock(_state->mutex);
            _state->waiting = true;
            _state->changed.notify_all();
            _state->changed.wait(lock, [&] { return _state->expired || _state->woken; });
            _state->waiting = false;
            if (_state->woken) {
                _state->woken = false;
                return false;
            }
            _state->expired = false;
            return true;
        }

        void wake() override
        {
            {
                const std::lock_guard lock(_state->mutex);
                _state->woken = true;
            }
            _state->changed.notify_all();
        }

    private:
        std::shared_ptr<State> _state;
    };

    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace test_support
