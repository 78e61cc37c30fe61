/*
 * Implements a Ticker that sleeps until an armed delay runs out, or until wake() is called from
 * another thread. Each arm() records a steady_clock deadline and, while a timerfd exists, also
 * programs that timerfd. wait() then polls the eventfd and the timerfd together. Once any timerfd
 * call has failed, wait() instead uses ppoll() on the eventfd with a timeout computed from the
 * recorded deadline. _fall_back() logs the failing call, closes the timerfd and sets it to -1,
 * which is the only switch between the two modes, so the change lasts for the rest of the object's
 * life. wait() returns true for an expiry and false for a wake.
 */
#include "timerfd_ticker.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <system_error>
#include <unistd.h>

namespace artnet {

namespace {

// Splits a duration into whole seconds and a nanosecond remainder, clamping negatives to zero so a
// deadline already passed gives an immediate timeout; 2'500'000'000 ns becomes 2 s and 500'000'000
// ns.
timespec to_timespec(std::chrono::nanoseconds span)
{
    const auto ns = std::max<std::chrono::nanoseconds::rep>(span.count(), 0);
    timespec when {};
    when.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    when.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return when;
}

} // namespace

// The eventfd is required and its failure throws, whereas a failed timerfd only logs and leaves
// _timer_fd at -1, so every wait goes through ppoll.
TimerfdTicker::TimerfdTicker(LineLog &log)
    : _log(log), _wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (_wake_fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    _timer_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (_timer_fd < 0)
        _fall_back("timerfd_create", errno);
}

TimerfdTicker::~TimerfdTicker()
{
    if (_timer_fd >= 0)
        ::close(_timer_fd);
    ::close(_wake_fd);
}

void TimerfdTicker::arm(std::chrono::nanoseconds delay)
{
    // The deadline is recorded before the timerfd is touched, so if timerfd_settime fails below,
    // the fallback wait still knows when to return.
    _deadline = std::chrono::steady_clock::now() + delay;
    if (_timer_fd < 0)
        return;
    itimerspec when {};
    when.it_value = to_timespec(delay);
    // A zero it_value would disarm the timer; the smallest delay stands in.
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0)
        when.it_value.tv_nsec = 1;
    // Flags 0 make it_value relative and a zero it_interval keeps the timer one-shot, so each
    // arm() replaces any earlier pending expiry.
    if (::timerfd_settime(_timer_fd, 0, &when, nullptr) != 0)
        _fall_back("timerfd_settime", errno);
}

bool TimerfdTicker::wait()
{
    return _timer_fd >= 0 ? _wait_timerfd() : _wait_deadline();
}

void TimerfdTicker::wake()
{
    const std::uint64_t one = 1;
    // EAGAIN means the counter is full, so a wake is pending anyway.
    if (::write(_wake_fd, &one, sizeof one) < 0)
        return;
}

void TimerfdTicker::_fall_back(const char *call, int error)
{
    _log.write_line(std::string("Timer error: ") + call + ": "
        + std::generic_category().message(error) + "; using ppoll instead");
    if (_timer_fd >= 0) {
        ::close(_timer_fd);
        _timer_fd = -1;
    }
}

bool TimerfdTicker::_wait_timerfd()
{
    for (;;) {
        pollfd ready[2] = { { _wake_fd, POLLIN, 0 }, { _timer_fd, POLLIN, 0 } };
        // No timeout here: the timerfd itself carries the deadline, so the call blocks until one
        // of the two descriptors is readable.
        if (::poll(ready, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            _fall_back("poll", errno);
            return _wait_deadline();
        }
        // A wake wins over an expiry, so a shutdown is never held up by a tick.
        if (ready[0].revents != 0 && _take_wake())
            return false;
        // An error on the timer descriptor hands the ticker over to ppoll for good; _deadline from
        // the last arm() is still set, so the current tick is not lost.
        if ((ready[1].revents & (POLLERR | POLLNVAL)) != 0) {
            _fall_back("poll", EBADF);
            return _wait_deadline();
        }
        if ((ready[1].revents & POLLIN) != 0) {
            std::uint64_t expirations = 0;
            // Nothing to read means the timer was re-armed after it fired.
            if (::read(_timer_fd, &expirations, sizeof expirations) == sizeof expirations) {
                // Clearing the deadline keeps a later fallback wait from returning true again for
                // a tick already delivered.
                _deadline.reset();
                return true;
            }
        }
    }
}

// With no deadline, the timeout pointer stays null and ppoll blocks until wake(). With one, the
// remaining time is recomputed on each pass, so an EINTR never extends the wait.
bool TimerfdTicker::_wait_deadline()
{
    for (;;) {
        pollfd ready { _wake_fd, POLLIN, 0 };
        timespec timeout {};
        const timespec *limit = nullptr;
        if (_deadline) {
            timeout = to_timespec(*_deadline - std::chrono::steady_clock::now());
            limit = &timeout;
        }
        const int rc = ::ppoll(&ready, 1, limit, nullptr);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "ppoll");
        }
        if (rc > 0 && _take_wake())
            return false;
        // The clock decides expiry rather than rc, so only a deadline truly reached counts as a
        // tick; any other return waits again for the remainder.
        if (_deadline && std::chrono::steady_clock::now() >= *_deadline) {
            _deadline.reset();
            return true;
        }
    }
}

// A full 8-byte read resets the eventfd counter to zero. Because the descriptor is nonblocking, a
// counter that is already drained gives EAGAIN and false, and the wait carries on.
bool TimerfdTicker::_take_wake()
{
    std::uint64_t count = 0;
    return ::read(_wake_fd, &count, sizeof count) == sizeof count;
}

} // namespace artnet
