/*
 * Carries stop signals to the GUI thread through a socket pair. install ignores SIGPIPE, opens a
 * nonblocking socket pair and points SIGINT, SIGTERM and SIGHUP at a handler that writes one byte
 * to the first end. A SignalBridge built afterwards watches the second end with a QSocketNotifier.
 * _drain empties every pending byte and emits stop_requested once, so signals that arrive close
 * together may give a single request.
 */
#include "signal_bridge.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler writes to [0], and the GUI thread reads [1]. Both stay -1 until socketpair succeeds,
// which the constructor checks.
int signal_fds[2] = { -1, -1 };

extern "C" void forward_signal(int)
{
    // errno is restored so that the interrupted code never sees a value changed by write.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a pending request; losing this byte is fine.
    [[maybe_unused]] const ssize_t ignored = ::write(signal_fds[0], &byte, 1);
    errno = saved;
}

std::string failure(const char *what, int error)
{
    return std::string("Signal error: ") + what + ": " + std::strerror(error);
}

} // namespace

std::vector<std::string> SignalBridge::install()
{
    std::vector<std::string> failures;
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGPIPE, &ignore, nullptr) != 0)
        failures.push_back(failure("SIGPIPE", errno));

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signal_fds) != 0) {
        failures.push_back(failure("socketpair", errno));
        return failures;
    }
    struct sigaction forward
    {
    };
    forward.sa_handler = forward_signal;
    sigemptyset(&forward.sa_mask);
    // SA_RESTART makes system calls the signal interrupts resume instead of failing with EINTR.
    forward.sa_flags = SA_RESTART;
    for (const auto &[sig, name] : { std::pair { SIGINT, "SIGINT" },
             std::pair { SIGTERM, "SIGTERM" }, std::pair { SIGHUP, "SIGHUP" } }) {
        struct sigaction current
        {
        };
        if (::sigaction(sig, nullptr, &current) != 0) {
            failures.push_back(failure(name, errno));
            continue;
        }
        if (current.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(sig, &forward, nullptr) != 0)
            failures.push_back(failure(name, errno));
    }
    return failures;
}

SignalBridge::SignalBridge(QObject *parent) : QObject(parent)
{
    if (signal_fds[1] < 0)
        return;
    _notifier = new QSocketNotifier(signal_fds[1], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, [this] { _drain(); });
}

void SignalBridge::_drain()
{
    char buffer[16];
    // The socket is nonblocking, so this loop ends once it is empty, and one notification consumes
    // every queued byte.
    while (::read(signal_fds[1], buffer, sizeof buffer) > 0) { }
    emit stop_requested();
}
