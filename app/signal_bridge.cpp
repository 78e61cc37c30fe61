#include "signal_bridge.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

int signal_fds[2] = { -1, -1 };

extern "C" void forward_signal(int)
{
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a pending request; losing this byte is fine.
    [[maybe_unused]] const ssize_t ignored = ::write(signal_fds[0], &byte, 1);
    errno = saved;
}

} // namespace

void SignalBridge::install()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signal_fds) != 0)
        throw std::system_error(errno, std::generic_category(), "socketpair");
    struct sigaction action
    {
    };
    action.sa_handler = forward_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction(sig, &action, nullptr);
}

SignalBridge::SignalBridge(QObject *parent)
    : QObject(parent), _notifier(new QSocketNotifier(signal_fds[1], QSocketNotifier::Read, this))
{
    connect(_notifier, &QSocketNotifier::activated, this, [this] { _drain(); });
}

void SignalBridge::_drain()
{
    char buffer[16];
    while (::read(signal_fds[1], buffer, sizeof buffer) > 0) { }
    if (on_signal)
        on_signal();
}
