/*
 * Turns the program's arguments into a CommandLine: either an exit status with a message to print,
 * or an absolute data folder and an optional remote port. QCommandLineParser splits the arguments.
 * --help and --version are answered before any error is reported. After that come, in order, the
 * parse error, stray positional arguments, the --data-dir/--user-data conflict, the port range and
 * an empty --data-dir.
 */
#include "command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

std::filesystem::path to_path(const QString &name)
{
    // QDir resolves a relative name against the current working directory, and the UTF-16 form
    // carries non-ASCII folder names through the conversion.
    return std::filesystem::path(QDir(name).absolutePath().toStdU16String());
}

CommandLine usage_error(const QString &text)
{
    CommandLine result;
    // Status 2 marks a usage error. The message is complete with its newline, e.g. "<name>:
    // --remote takes a port from 1 to 65535 (try --help)".
    result.exit_status = 2;
    result.message = QCoreApplication::applicationName() + QStringLiteral(": ") + text
        + QStringLiteral(" (try --help)\n");
    return result;
}

} // namespace

CommandLine parse_command_line(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A lighting console: 16 faders streamed as Art-Net to one receiver."));
    const QCommandLineOption help_option({ QStringLiteral("h"), QStringLiteral("help") },
        QStringLiteral("Show this help and exit."));
    const QCommandLineOption version_option(
        QStringLiteral("version"), QStringLiteral("Show the version and exit."));
    const QCommandLineOption data_dir_option(QStringLiteral("data-dir"),
        QStringLiteral("Keep settings.json, sliderProfile.json, positions.json and "
                       "sliderSaves in <dir> (default: the executable's folder)."),
        QStringLiteral("dir"));
    const QCommandLineOption user_data_option(QStringLiteral("user-data"),
        QStringLiteral("Keep them in the user's data folder (%1), as an installed "
                       "console does.")
            .arg(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    const QCommandLineOption remote_option(QStringLiteral("remote"),
        QStringLiteral("Turn the phone remote on for this run, on <port> if given as "
                       "--remote=<port> (default: the port in settings.json, else 8770)."),
        QStringLiteral("port"));
    parser.addOptions(
        { help_option, version_option, data_dir_option, user_data_option, remote_option });

    // The port is optional, which the parser cannot express: a bare
    // --remote becomes one with an empty value.
    QStringList given = arguments;
    for (QString &argument : given) {
        // Only this exact spelling is rewritten, so a port must be joined with '='. "--remote
        // 8771" becomes "--remote=" plus the positional "8771", which is then rejected as an
        // unexpected argument.
        if (argument == QLatin1String("--remote"))
            argument = QStringLiteral("--remote=");
    }
    // --help and --version win over anything else on the line.
    const bool parsed = parser.parse(given);
    CommandLine result;
    if (parser.isSet(help_option)) {
        result.exit_status = 0;
        result.message = parser.helpText();
        return result;
    }
    if (parser.isSet(version_option)) {
        result.exit_status = 0;
        result.message = QCoreApplication::applicationName() + QLatin1Char(' ')
            + QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return result;
    }
    if (!parsed)
        return usage_error(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usage_error(QStringLiteral("unexpected argument '%1'")
                               .arg(parser.positionalArguments().constFirst()));
    if (parser.isSet(data_dir_option) && parser.isSet(user_data_option))
        return usage_error(QStringLiteral("--data-dir and --user-data exclude each other"));
    if (parser.isSet(remote_option)) {
        const QString port = parser.value(remote_option);
        bool number = true;
        // An empty value means no port and gives 0. Otherwise toInt must succeed and land in
        // 1..65535: "8771" gives 8771, while "abc" or "70000" is a usage error.
        const int value = port.isEmpty() ? 0 : port.toInt(&number);
        if (!number || (!port.isEmpty() && (value < 1 || value > 65535)))
            return usage_error(QStringLiteral("--remote takes a port from 1 to 65535"));
        result.remote_port = value;
    }
    if (parser.isSet(data_dir_option)) {
        const QString dir = parser.value(data_dir_option);
        // Only "--data-dir=" with nothing after the '=' reaches this check.
        if (dir.isEmpty())
            return usage_error(QStringLiteral("--data-dir needs a folder"));
        result.data_dir = to_path(dir);
    } else if (parser.isSet(user_data_option)) {
        result.data_dir =
            to_path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    } else {
        // applicationDirPath needs the application object, which is why parsing happens only after
        // one exists.
        result.data_dir = to_path(QCoreApplication::applicationDirPath());
    }
    return result;
}
