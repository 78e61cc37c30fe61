#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QSocketNotifier;
class QTimer;

// A one-shot timer for the refresh loop. Qt's own timers wait in whole
// milliseconds rounded up, which makes every 30 ms tick half a millisecond
// late on average; a timerfd wakes the event loop when the kernel's
// high-resolution timer expires. Falls back to a precise QTimer where no
// timerfd can be had.
class TickTimer : public QObject
{
public:
    TickTimer(std::function<void()> on_timeout, QObject *parent);
    ~TickTimer() override;
    TickTimer(const TickTimer &) = delete;
    TickTimer &operator=(const TickTimer &) = delete;

    // Arms the timer `delay` from now, replacing any earlier arming.
    void start(std::chrono::milliseconds delay);

private:
    void _expired();

    std::function<void()> _on_timeout;
    int _fd = -1;
    QSocketNotifier *_notifier = nullptr;
    QTimer *_fallback = nullptr;
};
