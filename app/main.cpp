#include "app.h"
#include "paths.h"
#include "qt_dialogs.h"
#include "signal_bridge.h"

#include <QApplication>
#include <QWidget>

#include <filesystem>

int main(int, char *argv[])
{
    SignalBridge::install();
    // The console takes no arguments; Qt sees only the program name.
    int qt_argc = 1;
    QApplication application(qt_argc, argv);

    const storage::Paths paths = storage::make_paths(
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String()));
    ui::QtDialogs dialogs;
    SignalBridge signals_bridge;
    // A stop request while start-up shows an error box dismisses the box;
    // start-up then ends as it would have.
    signals_bridge.on_signal = [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    };

    try {
        App app(AppServices { .paths = paths, .dialogs = &dialogs });
        signals_bridge.on_signal = [&app] { app.on_close(); };
        return app.run();
    } catch (const StartupAborted &aborted) {
        return aborted.status;
    }
}
