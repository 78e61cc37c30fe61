/*
 * Runs one thread that waits on the Ticker, sends on each tick, and finally sends the zeroed
 * universe once. _mutex guards the interval and three flags, and _changed wakes that thread for a
 * stop or blackout and wakes blackout() once the last send is done. The ticker's wake() pulls the
 * thread out of a timer wait so it sees those flags.
 */
#include "output_engine.h"

#include <cassert>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

namespace artnet {

OutputEngine::OutputEngine(Orvane &orvane, std::unique_ptr<Ticker> ticker)
    : _orvane(orvane), _ticker(std::move(ticker))
{
    assert(_ticker);
}

OutputEngine::~OutputEngine()
{
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    _ticker->wake();
    if (_thread.joinable())
        _thread.join();
}

void OutputEngine::start(std::chrono::milliseconds first_delay, std::chrono::milliseconds interval)
{
    const std::lock_guard lock(_mutex);
    // The thread is started at most once, and never after a blackout, since nothing may send after
    // it.
    if (_thread.joinable() || _blackout_requested)
        return;
    _interval = interval;
    _thread = std::thread([this, first_delay] { _run(first_delay); });
}

void OutputEngine::set_interval(std::chrono::milliseconds interval)
{
    const std::lock_guard lock(_mutex);
    _interval = interval;
}

bool OutputEngine::blackout(std::chrono::milliseconds deadline)
{
    std::unique_lock lock(_mutex);
    _blackout_requested = true;
    if (!_thread.joinable()) {
        try {
            // Started without a first delay, the thread skips the loop and goes straight to the
            // blackout send.
            _thread = std::thread([this] { _run(std::nullopt); });
        } catch (const std::system_error &) {
            // Without a thread of its own the last packet still has to go out.
            _blackout_done = true;
            lock.unlock();
            _send_blackout();
            return true;
        }
    }
    // The lock is released while waking the thread, then retaken for the timed wait, whose
    // predicate is read under it.
    lock.unlock();
    _changed.notify_all();
    _ticker->wake();
    lock.lock();
    return _changed.wait_for(lock, deadline, [this] { return _blackout_done; });
}

void OutputEngine::_run(std::optional<std::chrono::milliseconds> first_delay)
{
    if (first_delay) {
        try {
            _loop(*first_delay);
        } catch (const std::exception &e) {
            _orvane.log().write_line(std::string("Timer error: ") + e.what());
        }
    }
    std::unique_lock lock(_mutex);
    // Also reached after a ticker error ends the loop, so a later blackout is still served.
    _changed.wait(lock, [this] { return _stopping || _blackout_requested; });
    if (_stopping)
        return;
    lock.unlock();
    _send_blackout();
    lock.lock();
    _blackout_done = true;
    _changed.notify_all();
}

void OutputEngine::_loop(std::chrono::milliseconds first_delay)
{
    _ticker->arm(first_delay);
    // A wake before the first tick leaves without ever starting to send.
    if (!_next_tick())
        return;
    _orvane.start_sending();
    for (;;) {
        if (_orvane.is_sending())
            _orvane.send();
        // Armed only after the send returned, so ticks never overlap; the
        // drift this causes is never made up.
        _ticker->arm(_current_interval());
        if (!_next_tick())
            return;
    }
}

bool OutputEngine::_next_tick()
{
    for (;;) {
        const bool expired = _ticker->wait();
        if (_leaving())
            return false;
        // A false wait that is neither a stop nor a blackout is taken as spurious, and the wait
        // repeats.
        if (expired)
            return true;
    }
}

bool OutputEngine::_leaving()
{
    const std::lock_guard lock(_mutex);
    return _stopping || _blackout_requested;
}

std::chrono::milliseconds OutputEngine::_current_interval()
{
    const std::lock_guard lock(_mutex);
    return _interval;
}

void OutputEngine::_send_blackout()
{
    // Zeroed first, so the one packet carries every channel at 0.
    _orvane.zero_all_channels();
    _orvane.send();
}

} // namespace artnet
