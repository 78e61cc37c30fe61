// Runs inside the network namespace of a real Art-Net node (OLA's olad),
// started by scripts/olad_test.sh; see there. The console runs in this
// process with its real sockets, clock and search.
#include "app.h"
#include "fake_dialogs.h"
#include "file_text.h"
#include "json_text.h"
#include "main_window.h"
#include "receiver_finder.h"
#include "temp_dir.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace {

// What olad received on the universe it patched to Art-Net 0:0:0, through
// its own HTTP API.
std::optional<std::vector<int>> olad_dmx()
{
    // Runs curl through popen, and the pclose deleter closes the pipe on every return path; the 2
    // s limit keeps one poll from stalling the wait in olad_shows.
    std::unique_ptr<FILE, int (*)(FILE *)> curl(
        popen("curl -s --max-time 2 'http://127.0.0.1:9090/get_dmx?u=16'", "r"), pclose);
    if (!curl)
        return std::nullopt;
    std::string body;
    std::array<char, 4096> chunk {};
    // Reads until fread returns zero, at end of output or on error, so the whole body is collected
    // however it is chunked.
    while (const std::size_t n = fread(chunk.data(), 1, chunk.size(), curl.get()))
        body.append(chunk.data(), n);
    try {
        // Anything that throws while parsing or reading the dmx list yields nullopt, which the
        // caller treats as not yet.
        return storage::parse_json(body).at("dmx").get<std::vector<int>>();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool olad_shows(const std::vector<int> &first_channels)
{
    // Polls for up to 5 s, comparing only the first first_channels.size() channels, so the rest of
    // the universe may hold anything.
    return QTest::qWaitFor(
        [&] {
            const auto dmx = olad_dmx();
            return dmx && dmx->size() >= first_channels.size()
                && std::equal(first_channels.begin(), first_channels.end(), dmx->begin());
        },
        5000);
}

} // namespace

TEST(OladNode, IsFoundPickedAndReceivesTheConsolesChannels)
{
    if (qEnvironmentVariableIsEmpty("QUENDAL_PEER_NAMESPACE"))
        GTEST_SKIP() << "runs only inside olad's namespace, from scripts/olad_test.sh";

    test_support::TempDir dir;
    const storage::Paths paths = storage::make_paths(dir.path());
    std::filesystem::create_directories(paths.SCRIPT_DIR);
    // Nowhere reachable from the namespace, until olad is picked.
    test_support::put(paths.SETTINGS_FILE, R"({"ip": "192.0.2.1"})");
    test_support::FakeDialogs dialogs;
    App app(AppServices { .paths = paths, .dialogs = &dialogs });
    app.window()->show();

    std::vector<int> levels;
    for (int i = 0; i < 16; ++i) {
        // Levels 7, 23, 39 up to 247 differ per fader, so a shifted or dropped channel shows, and
        // all stay within 0 to 255.
        levels.push_back(i * 16 + 7);
        app.faders().set_value(i, levels.back());
    }

    QTest::mouseClick(app.window()->findChild<QPushButton *>("find_receivers"), Qt::LeftButton);
    ui::ReceiverFinder *finder = app.finder();
    ASSERT_NE(finder, nullptr);
    // The search must finish within 10 s before its list is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finder->searching(); }, 10000));
    QTreeWidget &list = *finder->list();
    // Column 1 holds the node's name; a miss is explained by the finder's message.
    const auto olad = list.findItems("OLA - ArtNet node", Qt::MatchExactly, 1);
    ASSERT_EQ(olad.size(), 1) << finder->message().toStdString();
    EXPECT_EQ(olad.front()->text(4), "yes") << "olad outputs 0:0:0";

    list.setCurrentItem(olad.front());
    QTest::mouseClick(finder->findChild<QPushButton *>("finder_use"), Qt::LeftButton);
    EXPECT_EQ(app.window()->findChild<QLineEdit *>("ip_entry")->text(), olad.front()->text(0));
    // Applying makes the console send to the picked address instead of the unreachable one in the
    // settings.
    QTest::mouseClick(app.window()->findChild<QPushButton *>("apply"), Qt::LeftButton);

    EXPECT_TRUE(olad_shows(levels)) << "olad has " << testing::PrintToString(olad_dmx());

    // The blackout reaches it too.
    app.on_close();
    // After on_close all 16 leading channels must read zero.
    EXPECT_TRUE(olad_shows(std::vector<int>(16, 0)));
}
