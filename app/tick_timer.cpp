/*
 * Runs a callback once after each start, using a nonblocking timerfd watched by a QSocketNotifier.
 * When timerfd_create fails it uses a single-shot precise QTimer instead; a negative _fd selects
 * this fallback. No interval is ever set, so each start gives at most one callback.
 */
#include "tick_timer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>

TickTimer::TickTimer(std::function<void()> on_timeout, QObject *parent)
    : QObject(parent)
    , _on_timeout(std::move(on_timeout))
    , _fd(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
{
    if (_fd >= 0) {
        _notifier = new QSocketNotifier(_fd, QSocketNotifier::Read, this);
        connect(_notifier, &QSocketNotifier::activated, this, [this] { _expired(); });
        return;
    }
    _fallback = new QTimer(this);
    _fallback->setSingleShot(true);
    _fallback->setTimerType(Qt::PreciseTimer);
    connect(_fallback, &QTimer::timeout, this, [this] { _on_timeout(); });
}

TickTimer::~TickTimer()
{
    if (_fd >= 0) {
        // The notifier goes before the descriptor is closed, so it never watches a closed fd.
        delete _notifier;
        ::close(_fd);
    }
}

void TickTimer::start(std::chrono::milliseconds delay)
{
    if (_fallback) {
        _fallback->start(delay);
        return;
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count();
    itimerspec when {};
    // For example, 30 ms is 30 000 000 ns, which gives tv_sec 0 and tv_nsec 30 000 000.
    when.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    // A zero it_value would disarm the timer; the smallest delay stands in.
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0)
        when.it_value.tv_nsec = 1;
    ::timerfd_settime(_fd, 0, &when, nullptr);
}

void TickTimer::_expired()
{
    // The value read is the number of expirations since the last read; only a successful read
    // matters here.
    std::uint64_t expirations = 0;
    // Nothing to read means the timer was re-armed after it fired; wait on.
    if (::read(_fd, &expirations, sizeof expirations) != sizeof expirations)
        return;
    _on_timeout();
}
