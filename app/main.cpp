#include "app.h"
#include "line_log.h"
#include "paths.h"
#include "qt_dialogs.h"
#include "signal_bridge.h"

#include <QApplication>
#include <QWidget>

#include <filesystem>
#include <memory>

int main(int, char *argv[])
{
    const auto signal_failures = SignalBridge::install();
    artnet::LineLog &log = artnet::stdout_log();
    for (const std::string &line : signal_failures)
        log.write_line(line);
    // The console takes no arguments; Qt sees only the program name.
    int qt_argc = 1;
    QApplication application(qt_argc, argv);

    const storage::Paths paths = storage::make_paths(
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String()));
    ui::QtDialogs dialogs;
    SignalBridge signals_bridge;
    // A stop request while start-up shows an error box dismisses the box;
    // start-up then ends as it would have.
    auto dismiss = QObject::connect(&signals_bridge, &SignalBridge::stop_requested, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });

    try {
        App app(AppServices { .paths = paths, .dialogs = &dialogs, .log = &log });
        QObject::disconnect(dismiss);
        QObject::connect(
            &signals_bridge, &SignalBridge::stop_requested, [&app] { app.on_close(); });
        return app.run();
    } catch (const StartupAborted &aborted) {
        return aborted.status;
    }
}
