#pragma once

#include "app.h"
#include "fake_dialogs.h"
#include "manual_scheduler.h"
#include "temp_dir.h"
#include "udp_receiver.h"

#include <QCoreApplication>
#include <QEvent>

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

// An App on a fresh data folder, with scripted dialogs, manual timers and a
// loopback receiver on an ephemeral port. Files can be seeded before start().
class AppFixture
{
public:
    TempDir dir;
    storage::Paths paths = storage::make_paths(dir.path());
    FakeDialogs dialogs;
    ManualScheduler scheduler;
    std::ostringstream out;
    UdpReceiver receiver;
    std::optional<int> exit_status;
    std::unique_ptr<App> app;

    App &start()
    {
        app = std::make_unique<App>(AppServices { .paths = paths,
            .dialogs = &dialogs,
            .out = &out,
            .schedule = scheduler.as_function(),
            .exit_process = [this](int status) { exit_status = status; },
            .artnet_port = receiver.port() });
        return *app;
    }

    // Runs on_close and lets the deferred window deletion happen.
    void close()
    {
        app->on_close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace test_support
