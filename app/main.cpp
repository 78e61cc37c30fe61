#include "app.h"
#include "command_line.h"
#include "line_log.h"
#include "paths.h"
#include "qt_dialogs.h"
#include "signal_bridge.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace {

bool asks_for_information(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help" || arg == "--version")
            return true;
    }
    return false;
}

// Prints what the command line asked for; the exit status, or -1 to start.
int finish(const CommandLine &command)
{
    if (!command.exit_status)
        return -1;
    std::FILE *out = *command.exit_status == 0 ? stdout : stderr;
    std::fputs(command.message.toLocal8Bit().constData(), out);
    std::fflush(out);
    return *command.exit_status;
}

} // namespace

int main(int argc, char *argv[])
{
    const auto signal_failures = SignalBridge::install();
    artnet::LineLog &log = artnet::stdout_log();
    for (const std::string &line : signal_failures)
        log.write_line(line);
    QCoreApplication::setApplicationName(QStringLiteral("quendal"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(QUENDAL_VERSION));
    // --help and --version answer without a display: a GUI application
    // would need a platform plugin before it could even parse them.
    if (asks_for_information(argc, argv)) {
        const QCoreApplication core(argc, argv);
        if (const int status = finish(parse_command_line(QCoreApplication::arguments()));
            status >= 0)
            return status;
    }
    // Qt takes its own options (-platform, -style, ...) out of argv here.
    QApplication application(argc, argv);
    const CommandLine command = parse_command_line(QCoreApplication::arguments());
    if (const int status = finish(command); status >= 0)
        return status;

    const storage::Paths paths = storage::make_paths(command.data_dir);
    ui::QtDialogs dialogs;
    SignalBridge signals_bridge;
    // A stop request while start-up shows an error box dismisses the box;
    // start-up then ends as it would have.
    auto dismiss = QObject::connect(&signals_bridge, &SignalBridge::stop_requested, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });

    try {
        App app(AppServices {
            .paths = paths, .dialogs = &dialogs, .log = &log, .remote_port = command.remote_port });
        QObject::disconnect(dismiss);
        QObject::connect(
            &signals_bridge, &SignalBridge::stop_requested, [&app] { app.on_close(); });
        return app.run();
    } catch (const StartupAborted &aborted) {
        return aborted.status;
    }
}
