#pragma once

#include "app.h"
#include "fader.h"
#include "fake_dialogs.h"
#include "line_log.h"
#include "main_window.h"
#include "manual_ticker.h"
#include "temp_dir.h"
#include "udp_receiver.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

#include <exception>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace test_support {

// What the JSON parser says about `text`, as an error box would quote it.
inline std::string parser_message(const std::string &text)
{
    try {
        storage::parse_json(text);
    } catch (const std::exception &e) {
        return e.what();
    }
    throw std::logic_error("the text parsed: " + text);
}

// An App on a fresh data folder, with scripted dialogs, a manual clock for
// its output engine and a loopback receiver on an ephemeral port. Files can
// be seeded before start().
class AppFixture
{
public:
    TempDir dir;
    storage::Paths paths = storage::make_paths(dir.path());
    FakeDialogs dialogs;
    ManualTicker clock;
    std::ostringstream out;
    artnet::LineLog log { out };
    UdpReceiver receiver;
    std::optional<int> exit_status;
    // The receiver search: loopback only, on a port the test chooses.
    int discovery_port = artnet::ARTNET_PORT;
    std::chrono::milliseconds discovery_listen { 300 };
    std::optional<int> remote_port;
    std::unique_ptr<App> app;

    App &start()
    {
        app = std::make_unique<App>(AppServices { .paths = paths,
            .dialogs = &dialogs,
            .log = &log,
            .make_ticker = [this] { return clock.ticker(); },
            .exit_process = [this](int status) { exit_status = status; },
            .artnet_port = receiver.port(),
            .discovery_port = discovery_port,
            .discovery_targets = { "127.255.255.255" },
            .discovery_listen = discovery_listen,
            .remote_port = remote_port });
        return *app;
    }

    // Lets the start delay pass: the stream starts and its first packet goes
    // out. Returns the delay the engine waited for.
    std::chrono::nanoseconds start_stream()
    {
        const auto first = clock.wait_armed(1);
        clock.tick();
        return first;
    }

    // What the program said so far. Read only while the engine waits on the
    // clock (after start(), tick() or close()), so nothing writes meanwhile.
    std::string said() const { return out.str(); }

    // Runs on_close and lets the deferred window deletion happen.
    void close()
    {
        app->on_close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ui::MainWindow *window() const { return app->window(); }

    ui::Fader *scale(int idx) const
    {
        return find<ui::Fader>(QStringLiteral("slider_scale_%1").arg(idx));
    }

    QLabel *label(int idx) const
    {
        return find<QLabel>(QStringLiteral("slider_label_%1").arg(idx));
    }

    template <typename Widget> Widget *find(const QString &name) const
    {
        auto *found = app->window()->findChild<Widget *>(name);
        if (!found)
            throw std::logic_error("no widget " + name.toStdString());
        return found;
    }
};

} // namespace test_support
