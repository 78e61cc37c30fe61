/*
 * Drives the whole application through AppFixture: start-up, streaming to a local UDP receiver
 * under a test clock, closing, and how the settings, profile and positions files are read,
 * repaired, backed up and written. The fixture's helpers here wait for packets, test whether a
 * packet's channel bytes are all zero, click Apply, and read the first saved fader value back from
 * positions.json. Each test puts files in place before start() and then checks what start() or
 * close() left on disk and printed.
 */
#include "app_fixture.h"
#include "fader.h"
#include "file_text.h"
#include "main_window.h"
#include "settings_file.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using test_support::put;
using test_support::slurp;

namespace {

class AppShellTest : public ::testing::Test, protected test_support::AppFixture
{
protected:
    // Waits up to two seconds; a missing packet throws, so the test stops there rather than going
    // on with an empty vector.
    std::vector<std::uint8_t> next_packet()
    {
        auto packet = receiver.receive(2s);
        if (!packet)
            throw std::runtime_error("no packet arrived");
        return *packet;
    }
    bool silent(const std::vector<std::uint8_t> &packet)
    {
        // Packets are 530 bytes, 18 before the channel data and 512 after it. The tests find fader
        // 1 at byte 18 and fader 16 at byte 33, and the sequence number at byte 12.
        return std::all_of(packet.begin() + 18, packet.end(), [](auto b) { return b == 0; });
    }
    void apply() { window()->findChild<QPushButton *>("apply")->click(); }
    int scale_value_written()
    {
        // at(0) throws unless the file is a non-empty array, and get<int> throws unless that
        // element is a number.
        return storage::parse_json(slurp(paths.POSITIONS_FILE)).at(0).get<int>();
    }
};

} // namespace

TEST_F(AppShellTest, StartsTitledQuietAndStreamsFromTheTimer)
{
    start();
    EXPECT_EQ(window()->windowTitle(), "Quendal");
    EXPECT_FALSE(window()->isFullScreen());
    EXPECT_FALSE(receiver.receive(0ms)) << "nothing is sent during start-up";

    // The default settings say maximized: that waits for the event loop.
    EXPECT_FALSE(window()->windowState() & Qt::WindowMaximized);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window()->windowState() & Qt::WindowMaximized);

    EXPECT_EQ(start_stream(), 100ms);
    auto packet = next_packet();
    EXPECT_EQ(packet.size(), 530u);
    // The first packet carries sequence 0, and its channels are all zero because no fader has
    // moved.
    EXPECT_EQ(packet[12], 0);
    EXPECT_TRUE(silent(packet));

    // Each tick arms the next one 30 ms after its send.
    EXPECT_EQ(clock.delays().back(), 30ms);
    // Each tick sends the next packet, with a sequence one higher than the last: 1, 2, 3.
    for (int expected_sequence = 1; expected_sequence <= 3; ++expected_sequence) {
        EXPECT_EQ(clock.tick(), 30ms);
        EXPECT_EQ(next_packet()[12], expected_sequence);
    }
}

TEST_F(AppShellTest, F11ChangesNothing)
{
    start();
    window()->show();
    QTest::keyClick(window(), Qt::Key_F11);
    EXPECT_FALSE(window()->isFullScreen());
}

TEST_F(AppShellTest, ClosingBlacksOutKeepsFaderValuesAndExitsZero)
{
    App &a = start();
    start_stream();
    next_packet();
    a.faders().set_value(0, 255);
    a.faders().set_value(1, 128);
    clock.tick();
    const auto moved = next_packet();
    EXPECT_EQ(moved[18], 255);
    EXPECT_EQ(moved[19], 128);

    // Closing sends one more packet, sequence 2 after the two streamed ones, with every channel
    // zero, and then nothing more.
    close();
    const auto last = next_packet();
    EXPECT_EQ(last[12], 2);
    EXPECT_TRUE(silent(last));
    EXPECT_FALSE(receiver.receive(0ms));
    // The blackout does not reach the saved values: the positions as they stood before close are
    // written on one line.
    EXPECT_EQ(slurp(paths.POSITIONS_FILE), "[255, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]");
    EXPECT_EQ(exit_status, 0);
    EXPECT_FALSE(app->window()) << "the window is destroyed";
    EXPECT_EQ(scale_value_written(), 255) << "the faders keep their positions";
    EXPECT_EQ(app->output().status().state, artnet::OutputState::stopped);
}

TEST_F(AppShellTest, ClosingBeforeTheStreamStartsSendsOnlyTheBlackout)
{
    start();
    close();
    EXPECT_EQ(said(), "") << "the cancelled start sends nothing on the closed socket";
    // Only the blackout arrives, and its sequence is 0 because nothing was streamed before it.
    const auto only = next_packet();
    EXPECT_EQ(only[12], 0);
    EXPECT_TRUE(silent(only));
    EXPECT_FALSE(receiver.receive(0ms));
    EXPECT_EQ(exit_status, 0);
}

TEST_F(AppShellTest, CloseRunsOnce)
{
    start();
    close();
    // A second on_close must not send a second blackout: only one packet arrives in all.
    app->on_close();
    next_packet();
    EXPECT_FALSE(receiver.receive(0ms));
}

TEST_F(AppShellTest, UnreachableReceiverAtExitStillWritesEverything)
{
    start();
    // Both files are removed first, so their presence afterwards shows that close wrote them anew
    // despite the failed send.
    std::filesystem::remove(paths.POSITIONS_FILE);
    std::filesystem::remove(paths.PROFILE_FILE);
    window()->findChild<QLineEdit *>("ip_entry")->setText("no such host");
    apply();
    close();
    const std::string text = said();
    EXPECT_EQ(text.rfind("Send error: ", 0), 0u) << text;
    // The stream never started, so the blackout is the only send; its failure is the only printed
    // line, and the writes after it still happen.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_TRUE(std::filesystem::exists(paths.POSITIONS_FILE));
    EXPECT_TRUE(std::filesystem::exists(paths.PROFILE_FILE));
    EXPECT_NE(slurp(paths.SETTINGS_FILE).find("\"no such host\""), std::string::npos);
    EXPECT_EQ(exit_status, 0);
}

TEST_F(AppShellTest, SavedPositionsAreInTheFirstPacket)
{
    std::filesystem::create_directories(paths.SCRIPT_DIR);
    // 20.9 truncates to 20. The string "30" is not a number and reads as nothing, which the fader
    // shows as 0. 77 is the last element, so it lands on fader 16 at byte 33.
    put(paths.POSITIONS_FILE, "[10, 20.9, \"30\", 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 77]");
    App &a = start();
    EXPECT_EQ(a.faders().value(1), 20);
    EXPECT_EQ(a.faders().value(2), 0);
    EXPECT_EQ(scale(3)->value(), 255);
    start_stream();
    const auto first = next_packet();
    EXPECT_EQ(first[12], 0);
    EXPECT_EQ(first[18], 10);
    EXPECT_EQ(first[19], 20);
    EXPECT_EQ(first[20], 0);
    EXPECT_EQ(first[21], 255);
    EXPECT_EQ(first[33], 77);
}

TEST_F(AppShellTest, FirstRunFailureShowsTheBoxAndOpensNoSocket)
{
    // A file in the way of the data folder: nothing can be created there.
    std::filesystem::remove_all(paths.SCRIPT_DIR);
    put(paths.SCRIPT_DIR, "not a folder");
    try {
        start();
        FAIL() << "start-up went on";
    } catch (const StartupAborted &aborted) {
        // start() does not return here; it throws StartupAborted carrying exit status 1.
        EXPECT_EQ(aborted.status, 1);
    }
    const auto errors = dialogs.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Startup Error");
    // Only the start of the detail is fixed: the file's name, its full path and then the error
    // text.
    EXPECT_TRUE(errors[0].detail.startsWith("Cannot create settings.json:\n"
        + QString::fromStdString(paths.SETTINGS_FILE.string()) + "\n\nError: "))
        << errors[0].detail.toStdString();
    // The failure comes before anything is sent, so no packet arrives.
    EXPECT_FALSE(receiver.receive(0ms));
}

TEST_F(AppShellTest, ASnapshotFolderThatCannotBeMadeIsOneLineAndTheShowGoesOn)
{
    // A plain file where the snapshot folder should be makes creating that folder fail.
    put(paths.POSITIONS_DIR, "a file in the way");
    start();
    EXPECT_TRUE(dialogs.errors().empty());
    const std::string said = out.str();
    EXPECT_TRUE(said.starts_with("Failed to create sliderSaves: " + paths.POSITIONS_DIR.string()))
        << said;
    // That failure is one printed line, not a dialog, and start-up goes on.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

    // The snapshot dialogs start in the data folder instead.
    dialogs.file_answers.push_back(std::nullopt);
    app->restore_positions_dialog();
    ASSERT_FALSE(dialogs.asked.empty());
    // The last request's detail holds the folder the file dialog opens in.
    EXPECT_EQ(dialogs.asked.back().detail, QString::fromStdString(paths.SCRIPT_DIR.string()));
    start_stream();
    EXPECT_EQ(next_packet().size(), 530u);
}

TEST_F(AppShellTest, ReceiverAddressComesFromSettingsAndReturnsAtExit)
{
    test_support::UdpReceiver other("127.0.0.3", static_cast<std::uint16_t>(receiver.port()));
    std::filesystem::create_directories(paths.SCRIPT_DIR);
    put(paths.SETTINGS_FILE, R"({"ip": "127.0.0.3"})");
    start();
    QCoreApplication::processEvents(); // the default settings maximize the window
    start_stream();
    EXPECT_TRUE(other.receive(2s));
    EXPECT_FALSE(receiver.receive(0ms));
    close();
    // The file is written back with the stored ip first and the missing keys appended after it in
    // default order, starting with maximized.
    EXPECT_EQ(
        slurp(paths.SETTINGS_FILE).rfind("{\n  \"ip\": \"127.0.0.3\",\n  \"maximized\": true,", 0),
        0u)
        << slurp(paths.SETTINGS_FILE);
}

TEST_F(AppShellTest, AnAddressThatIsNotTextFailsEverySendAndIsKept)
{
    std::filesystem::create_directories(paths.SCRIPT_DIR);
    // A number where an address is expected is kept as loaded: every send fails, and after close
    // the file still holds 5.
    put(paths.SETTINGS_FILE, R"({"ip": 5})");
    start();
    start_stream();
    EXPECT_FALSE(receiver.receive(100ms));
    EXPECT_EQ(said().rfind("Send error: ", 0), 0u) << said();
    close();
    EXPECT_EQ(slurp(paths.SETTINGS_FILE).rfind("{\n  \"ip\": 5,", 0), 0u)
        << slurp(paths.SETTINGS_FILE);
}

TEST_F(AppShellTest, StoredGeometryRoundTripsAndMaximizedFollowsTheTruthRule)
{
    std::filesystem::create_directories(paths.SCRIPT_DIR);
    // 0 is false under the truth rule, so the window is not maximized and the stored geometry,
    // width x height + x + y, is applied as given.
    put(paths.SETTINGS_FILE, R"({"maximized": 0, "geometry": "800x600+100+50"})");
    start();
    EXPECT_EQ(window()->size(), QSize(800, 600));
    EXPECT_EQ(window()->pos(), QPoint(100, 50));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window()->windowState() & Qt::WindowMaximized);
    // Moving the window changes only the written position; the size stays 800x600.
    window()->move(120, 70);
    close();
    const std::string written = slurp(paths.SETTINGS_FILE);
    EXPECT_NE(written.find("\"maximized\": false,\n  \"geometry\": \"800x600+120+70\""),
        std::string::npos)
        << written;

    // A non-empty text counts as true, whatever it says.
    app.reset();
    // The same geometry, now with a non-empty text for maximized.
    put(paths.SETTINGS_FILE, R"({"maximized": "no", "geometry": "800x600+100+50"})");
    start();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window()->windowState() & Qt::WindowMaximized);
}

TEST_F(AppShellTest, DamagedFilesAreKeptAsBackupsBeforeTheyAreReplaced)
{
    std::filesystem::create_directories(paths.SCRIPT_DIR);
    const std::string settings_bytes = R"({"ip": "10.0.0.5", "colorAccent": )";
    const std::string profile_bytes = R"([{"name": "Dimmer"}])";
    put(paths.SETTINGS_FILE, settings_bytes);
    put(paths.PROFILE_FILE, profile_bytes);
    const std::filesystem::path settings_backup = paths.SETTINGS_FILE.string() + ".bak";
    const std::filesystem::path profile_backup = paths.PROFILE_FILE.string() + ".bak";

    // The settings are replaced by their defaults at once, so their copy comes first.
    App &a = start();
    EXPECT_EQ(slurp(settings_backup), settings_bytes);
    EXPECT_EQ(a.output().ip(), "127.0.0.1");
    EXPECT_NE(slurp(paths.SETTINGS_FILE), settings_bytes);
    // The profile is only replaced at exit.
    EXPECT_FALSE(std::filesystem::exists(profile_backup));
    EXPECT_EQ(slurp(paths.PROFILE_FILE), profile_bytes);

    close();
    EXPECT_EQ(slurp(profile_backup), profile_bytes);
    EXPECT_NE(slurp(paths.PROFILE_FILE), profile_bytes);
    const std::string text = said();
    EXPECT_NE(text.find("settings.json.bak"), std::string::npos) << text;
    EXPECT_NE(text.find("sliderProfile.json.bak"), std::string::npos) << text;
    // Each backup prints one line, so there are two lines in all.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

TEST_F(AppShellTest, HostileFilesNeitherStopTheStartNorGetLost)
{
    std::filesystem::create_directories(paths.SCRIPT_DIR);
    // 100000 levels is far past MAX_NESTING, so each file fails to parse and counts as damaged. At
    // about 200 KB, neither file counts as too large.
    const std::string deep(100000, '[');
    const std::string closed(100000, ']');
    const std::string settings_bytes = R"({"ip":"x","x":)" + deep + closed + "}";
    const std::string profile_bytes = R"([{"name": )" + deep + closed + "}]";
    put(paths.SETTINGS_FILE, settings_bytes);
    put(paths.PROFILE_FILE, profile_bytes);
    start();
    EXPECT_EQ(slurp(paths.SETTINGS_FILE.string() + ".bak"), settings_bytes);
    // The settings are rewritten at start as exactly the indented defaults; the profile's backup
    // appears only at close.
    EXPECT_EQ(slurp(paths.SETTINGS_FILE), storage::dump_indented(storage::default_settings()));
    close();
    EXPECT_EQ(exit_status, 0);
    EXPECT_EQ(slurp(paths.PROFILE_FILE.string() + ".bak"), profile_bytes);
}

TEST_F(AppShellTest, AccentNestedToTheLimitIsShown)
{
    std::filesystem::create_directories(paths.SCRIPT_DIR);
    // One level below the limit: the enclosing object adds one more level, so the file nests
    // exactly MAX_NESTING deep and still parses.
    const auto levels = static_cast<std::size_t>(storage::MAX_NESTING - 1);
    put(paths.SETTINGS_FILE,
        R"({"colorAccent": )" + std::string(levels, '[') + std::string(levels, ']') + "}");
    start();
    close();
    EXPECT_EQ(exit_status, 0);
    // Written back indented, the deep accent stays within 1 << 20 bytes, one MB.
    EXPECT_LE(std::filesystem::file_size(paths.SETTINGS_FILE), std::uintmax_t { 1 } << 20);
}

// Files too large to read are moved aside by rename, as are files that may
// not be read; a rename that fails leaves the file where it is, unreplaced.
TEST_F(AppShellTest, FilesTooLargeToReadAreMovedAsideBeforeTheyAreReplaced)
{
    std::filesystem::create_directories(paths.SCRIPT_DIR);
    // The spaces alone reach MAX_FILE_SIZE, and the brackets take the file two bytes over it, so
    // the file is refused unread.
    const std::string big = "[" + std::string(storage::MAX_FILE_SIZE, ' ') + "]";
    put(paths.SETTINGS_FILE, big);
    put(paths.PROFILE_FILE, big);
    struct stat before
    {
    };
    ASSERT_EQ(::stat(paths.SETTINGS_FILE.c_str(), &before), 0);
    const std::filesystem::path profile_backup = paths.PROFILE_FILE.string() + ".bak";
    // A non-empty folder already named like the profile's backup makes the rename at close fail.
    std::filesystem::create_directories(profile_backup / "in the way");

    start();
    EXPECT_EQ(slurp(paths.SETTINGS_FILE.string() + ".bak"), big);
    struct stat after
    {
    };
    ASSERT_EQ(::stat((paths.SETTINGS_FILE.string() + ".bak").c_str(), &after), 0);
    // The same inode shows the old file itself now sits under the .bak name.
    EXPECT_EQ(after.st_ino, before.st_ino) << "renamed, not copied";
    EXPECT_EQ(slurp(paths.SETTINGS_FILE), storage::dump_indented(storage::default_settings()));
    close();
    // After the failed rename the profile is left as it was, and the failed save is printed
    // instead.
    EXPECT_EQ(slurp(paths.PROFILE_FILE), big);
    const std::string text = said();
    EXPECT_NE(text.find("Moved the unusable settings.json aside as "), std::string::npos) << text;
    EXPECT_NE(text.find("Failed to save slider profile: " + paths.PROFILE_FILE.string() + ": "),
        std::string::npos)
        << text;
}

TEST_F(AppShellTest, StaleTemporariesAreRemovedAtStart)
{
    std::filesystem::create_directories(paths.POSITIONS_DIR);
    // Both names have the form ".<name>.<hex>.tmp" and are removed. In .settings.json.tmp the part
    // before .tmp is "json", which is not hex, so that file is kept.
    const std::filesystem::path stale[] = { paths.SCRIPT_DIR / ".settings.json.1f2e.tmp",
        paths.POSITIONS_DIR / ".snap.json.9a.tmp" };
    const std::filesystem::path kept = paths.SCRIPT_DIR / ".settings.json.tmp";
    for (const auto &file : stale)
        put(file, "{");
    put(kept, "{");
    start();
    for (const auto &file : stale)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    EXPECT_TRUE(std::filesystem::exists(kept));
    close();
}

// A stored size beyond the screen is cut to it, a position off every screen
// is dropped, and what is stored stays until the program writes its own.
TEST_F(AppShellTest, AWindowMinimizedFromMaximizedIsSavedAsNotMaximized)
{
    start();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window()->windowState() & Qt::WindowMaximized);
    // Minimized on top of maximized, so both state flags are set at once.
    window()->setWindowState(window()->windowState() | Qt::WindowMinimized);
    ASSERT_TRUE(window()->isMaximized()) << "Qt still calls it maximized";
    close();
    const std::string written = slurp(paths.SETTINGS_FILE);
    // The file records not maximized, with the window's own geometry in place of the default
    // 1200x1000.
    EXPECT_NE(written.find("\"maximized\": false,\n  \"geometry\": \""), std::string::npos)
        << written;
    EXPECT_EQ(written.find("\"geometry\": \"1200x1000\""), std::string::npos) << written;
}

// Small laptops and touch panels: the window does not insist on its own
// minimum where a stored size is smaller.
TEST_F(AppShellTest, SmallStoredSizesOpenAtExactlyThatSize)
{
    std::filesystem::create_directories(paths.SCRIPT_DIR);
    for (const QSize size : { QSize(640, 480), QSize(700, 500), QSize(640, 400) }) {
        SCOPED_TRACE(size.width());
        // Each size gets a fresh app started on the same folder.
        app.reset();
        put(paths.SETTINGS_FILE,
            R"({"maximized": false, "geometry": ")" + std::to_string(size.width()) + "x"
                + std::to_string(size.height()) + R"(+0+0"})");
        start();
        window()->show();
        QCoreApplication::processEvents();
        // The window opens at the stored size itself, not enlarged to some larger size of its own.
        EXPECT_EQ(window()->size(), size);
        close();
    }
}

TEST_F(AppShellTest, StoredGeometryIsFittedToTheScreen)
{
    std::filesystem::create_directories(paths.SCRIPT_DIR);
    // The screen's available area, which the test expects an oversized stored size to be cut to.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    put(paths.SETTINGS_FILE, R"({"maximized": false, "geometry": "99999x99999+99999+99999"})");
    start();
    EXPECT_EQ(window()->size(), screen);
    // A position that is off every screen is not applied.
    EXPECT_NE(window()->pos(), QPoint(99999, 99999));
    // The file, rewritten at start with the missing keys, still holds the stored geometry text
    // unchanged.
    EXPECT_NE(slurp(paths.SETTINGS_FILE).find("99999x99999+99999+99999"), std::string::npos);
    close();

    app.reset();
    put(paths.SETTINGS_FILE, R"({"maximized": false, "geometry": "200x100+-5000+0"})");
    start();
    // A size that fits is kept even though its position, 5000 pixels left of the screen, is
    // dropped.
    EXPECT_EQ(window()->size(), QSize(200, 100));
    EXPECT_NE(window()->pos(), QPoint(-5000, 0));
    close();
}
