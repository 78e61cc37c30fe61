// The phone remote end to end: the console runs here with its real engine
// and remote; remote.test.mjs drives the page in Debian's Chromium and
// reports each step, which this side checks on the wire and on the desk.
#include "app.h"
#include "fader.h"
#include "fake_dialogs.h"
#include "file_text.h"
#include "free_port.h"
#include "main_window.h"
#include "temp_dir.h"
#include "udp_receiver.h"

#include <QProcess>
#include <QTest>

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// For example, channel 16 is at byte 33.
constexpr std::size_t DATA = 18; // ArtDmx header length: channel n is byte 17 + n

// Whether a packet with channel `channel` at `value` arrives within 2 s.
bool wire_shows(test_support::UdpReceiver &receiver, int channel, int value)
{
    // Reads in 100 ms slices until the 2 s deadline and skips packets with other values, so older
    // packets already queued do not fail the check.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        const auto packet = receiver.receive(std::chrono::milliseconds(100));
        // The size must exceed 33 so that byte 33 (channel 16, the highest checked here) exists
        // before any channel is indexed.
        if (packet && packet->size() > DATA + 15
            && (*packet)[DATA + std::size_t(channel) - 1] == value)
            return true;
    }
    return false;
}

} // namespace

TEST(RemoteInABrowser, APhoneMovesTheFadersFollowsTheDeskAndAWrongCodeGetsNothing)
{
    const std::filesystem::path here = BROWSER_TEST_DIR;
    if (!std::filesystem::exists("/usr/bin/chromium")
        || !std::filesystem::exists(here / "node_modules" / "playwright-core"))
        GTEST_SKIP() << "needs Debian's chromium and `npm ci` in tests/browser (the test command "
                        "installs both)";

    test_support::TempDir dir;
    const storage::Paths paths = storage::make_paths(dir.path());
    std::filesystem::create_directories(paths.POSITIONS_DIR);
    // Fader 16 is seeded at 250; the RESTORED step expects exactly that value back on the desk and
    // on the wire.
    test_support::put(
        paths.POSITIONS_DIR / "scene.json", "[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 250]");
    test_support::FakeDialogs dialogs;
    test_support::UdpReceiver receiver;
    std::ostringstream said;
    artnet::LineLog log(said);
    App app(AppServices { .paths = paths,
        .dialogs = &dialogs,
        .log = &log,
        .artnet_port = receiver.port(),
        .remote_port = test_support::free_tcp_port() });
    // A copy of the profile is edited and handed back through set_profile.
    storage::Profile profile = app.faders().profile();
    profile.names[0] = "Dimmer";
    app.faders().set_profile(profile);
    app.window()->show();
    // The log is printed on failure to show why the remote is not listening.
    ASSERT_TRUE(app.remote_server() && app.remote_server()->listening()) << said.str();
    // The access code is placed in the URL fragment after '#'.
    const QString url = QStringLiteral("http://127.0.0.1:%1/#%2")
                            .arg(app.remote_server()->port())
                            .arg(app.remote_server()->code());

    QProcess node;
    node.setWorkingDirectory(QString::fromStdString(here.string()));
    QStringList steps;
    QString failure;
    // Each stdout line from the script is one step. This side checks it and writes OK or FAIL to
    // the script's stdin, so the script waits for each verdict before going on.
    QObject::connect(&node, &QProcess::readyReadStandardOutput, [&] {
        while (node.canReadLine()) {
            const QString line = QString::fromUtf8(node.readLine()).trimmed();
            steps << line;
            const QStringList words = line.split(' ');
            bool ok = false;
            // "MOVED f v": fader f (1-based) must reach v, first in the desk model and then in a
            // packet on the wire.
            if (words.value(0) == "MOVED") {
                const int fader = words.value(1).toInt();
                const int value = words.value(2).toInt();
                // The page's last message may still be on its way.
                ok = QTest::qWaitFor(
                         [&] { return app.faders().values()[std::size_t(fader - 1)] == value; },
                         2000)
                    && wire_shows(receiver, fader, value);
            } else if (words.value(0) == "DESK") {
                // "DESK f": the object name uses a zero-based index, so f is reduced by one. The
                // End key press is a change made at the desk for the page to follow.
                auto *fader = app.window()->findChild<ui::Fader *>(
                    QStringLiteral("slider_scale_%1").arg(words.value(1).toInt() - 1));
                QTest::keyClick(fader, Qt::Key_End);
                ok = true;
            } else if (line == "RESTORED") {
                ok = QTest::qWaitFor([&] { return app.faders().values()[15] == 250; }, 2000)
                    && wire_shows(receiver, 16, 250);
            } else if (line == "REFUSED") {
                // The server must have logged the wrong access code from the page's address.
                ok = said.str().find("Remote: wrong access code from 127.0.0.1")
                    != std::string::npos;
            }
            // Only the first failing step is kept, followed by every fader's value for diagnosis.
            if (!ok && failure.isEmpty()) {
                failure = line;
                for (int v : app.faders().values())
                    failure += QStringLiteral(" %1").arg(v);
            }
            node.write(ok ? "OK\n" : "FAIL\n");
        }
    });
    node.start(QStringLiteral("node"), { QStringLiteral("remote.test.mjs"), url });
    ASSERT_TRUE(node.waitForStarted(10000));
    // qWaitFor processes Qt events while it waits, so the readyRead handler keeps answering steps
    // for up to 90 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return node.state() == QProcess::NotRunning; }, 90000));
    EXPECT_EQ(failure, QString()) << "steps: " << steps.join(" | ").toStdString();
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString()
                                  << "\nsteps: " << steps.join(" | ").toStdString();
    // The script must report exactly five steps; fewer means it stopped early.
    EXPECT_EQ(steps.size(), 5) << steps.join(" | ").toStdString();
    app.on_close();
}
