/*
 * Checks parse_command_line on argument lists: where the data folder comes from, help and version
 * answering with status 0, each mistake ending with one line and status 2, and the optional remote
 * port. An unset exit_status means the program goes on running with the parsed settings.
 */
#include "command_line.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The parser expects the program name first, as in argv, so each list gets one put in front.
CommandLine parse(QStringList arguments)
{
    arguments.prepend(QStringLiteral("quendal"));
    return parse_command_line(arguments);
}

// Converts through UTF-16 so the QString and the filesystem path are compared as the same
// characters.
fs::path as_path(const QString &name)
{
    return fs::path(name.toStdU16String());
}

} // namespace

TEST(CommandLineTest, TheDataFolderIsTheExecutablesUnlessAnOptionChoosesAnother)
{
    const CommandLine plain = parse({});
    EXPECT_FALSE(plain.exit_status);
    // With no option given, the data folder is the folder holding the executable.
    EXPECT_EQ(plain.data_dir, as_path(QCoreApplication::applicationDirPath()));

    const CommandLine chosen = parse({ QStringLiteral("--data-dir"), QStringLiteral("/srv/show") });
    EXPECT_FALSE(chosen.exit_status);
    EXPECT_EQ(chosen.data_dir, fs::path("/srv/show"));

    // Relative to where the program was started, and stored absolute.
    const CommandLine relative = parse({ QStringLiteral("--data-dir=show") });
    EXPECT_EQ(relative.data_dir, as_path(QDir::current().absoluteFilePath(QStringLiteral("show"))));

    const CommandLine user = parse({ QStringLiteral("--user-data") });
    EXPECT_FALSE(user.exit_status);
    // --user-data picks Qt's per-user application data folder.
    EXPECT_EQ(
        user.data_dir, as_path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
}

TEST(CommandLineTest, HelpAndVersionAnswerOnStandardOutputWithStatus0)
{
    for (const QString &option :
        { QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("--version") }) {
        // They win over anything wrong on the same line.
        const CommandLine command = parse({ QStringLiteral("--no-such-option"), option });
        ASSERT_TRUE(command.exit_status) << option.toStdString();
        EXPECT_EQ(*command.exit_status, 0);
        EXPECT_FALSE(command.message.isEmpty());
    }
    EXPECT_TRUE(parse({ QStringLiteral("--help") }).message.contains(QStringLiteral("--data-dir")));
    const QString version = QCoreApplication::applicationVersion();
    // The version is changed for this check and then put back, so later tests see the original.
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
    EXPECT_TRUE(parse({ QStringLiteral("--version") }).message.contains(QStringLiteral("9.8.7")));
    QCoreApplication::setApplicationVersion(version);
}

TEST(CommandLineTest, MistakesEndWithOneLineAndStatus2)
{
    // The cases cover an unknown option, a stray word, a missing or empty folder, both folder
    // options at once, ports 0 and 65536 outside 1 to 65535, and a port that is not a number.
    const QStringList cases[] = {
        { QStringLiteral("--no-such-option") },
        { QStringLiteral("stray") },
        { QStringLiteral("--data-dir") },
        {
            QStringLiteral("--data-dir="),
        },
        { QStringLiteral("--data-dir=/a"), QStringLiteral("--user-data") },
        { QStringLiteral("--remote=0") },
        { QStringLiteral("--remote=65536") },
        { QStringLiteral("--remote=http") },
    };
    for (const QStringList &arguments : cases) {
        const CommandLine command = parse(arguments);
        ASSERT_TRUE(command.exit_status) << arguments.join(' ').toStdString();
        EXPECT_EQ(*command.exit_status, 2);
        // The message has exactly one newline, and it is at the end.
        EXPECT_EQ(command.message.count(QLatin1Char('\n')), 1);
        EXPECT_TRUE(command.message.endsWith(QLatin1Char('\n')));
    }
}

TEST(CommandLineTest, RemoteTakesAnOptionalPortForThisRunOnly)
{
    // Without --remote, remote_port is left empty; with a bare --remote it is 0.
    EXPECT_FALSE(parse({}).remote_port);
    const CommandLine bare = parse({ QStringLiteral("--remote") });
    EXPECT_FALSE(bare.exit_status);
    EXPECT_EQ(bare.remote_port, 0) << "the settings' port, else the default";
    EXPECT_EQ(parse({ QStringLiteral("--remote=9000") }).remote_port, 9000);
}
