#pragma once

#include <QObject>

#include <string>
#include <vector>

class QSocketNotifier;

// Turns SIGINT, SIGTERM and SIGHUP into a signal on the GUI thread, so that
// Ctrl-C or a session ending runs the same orderly shutdown as closing the
// window. The handler only writes a byte to a socket pair, which is
// async-signal-safe; the event loop reads it.
class SignalBridge : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers; call it first thing in main so that no signal
    // can kill the process before the bridge exists. A stop signal the parent
    // left ignored (nohup, a background job) stays ignored, and SIGPIPE is
    // ignored so that a closed stdout cannot end the process before its
    // blackout. Returns what could not be set up, one line each; a signal
    // whose handler failed keeps its default action.
    static std::vector<std::string> install();

    // Needs the application object. Signals caught before it existed are
    // delivered once the event loop runs.
    explicit SignalBridge(QObject *parent = nullptr);

signals:
    void stop_requested();

private:
    void _drain();

    QSocketNotifier *_notifier = nullptr;
};
