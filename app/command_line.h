#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>

// What the command line asks for. Qt's own options are gone from the
// arguments by the time they are parsed here.
struct CommandLine
{
    // The folder of the three data files and sliderSaves, absolute.
    std::filesystem::path data_dir;
    // --remote[=PORT]: the phone remote on for this run; 0 without a port.
    std::optional<int> remote_port;
    // Set when the program should print `message` and end with this status
    // instead of starting: 0 after --help or --version (standard output),
    // 2 after a usage error (standard error).
    std::optional<int> exit_status;
    QString message;
};

// `arguments` as QCoreApplication::arguments() gives them, the program's
// name first. Without --data-dir or --user-data the data folder is the
// executable's, which needs the application object.
CommandLine parse_command_line(const QStringList &arguments);
