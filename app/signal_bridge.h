#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGINT, SIGTERM and SIGHUP into a call on the GUI thread, so that
// Ctrl-C or a session ending runs the same orderly shutdown as closing the
// window. The handler only writes a byte to a socket pair, which is
// async-signal-safe; the event loop reads it.
class SignalBridge : public QObject
{
public:
    // Installs the handlers; call it first thing in main so that no signal
    // can kill the process before the bridge exists. Throws std::system_error.
    static void install();

    // Needs the application object. Signals caught before it existed are
    // delivered once the event loop runs.
    explicit SignalBridge(QObject *parent = nullptr);

    std::function<void()> on_signal;

private:
    void _drain();

    QSocketNotifier *_notifier;
};
