/*
 * Drives the App through its shown main window and checks the results: fader key presses and
 * clicks, text typed into the address entry followed by apply, and a stored theme. Each test then
 * reads the next ArtDmx packet from build_packet(), the packets a UdpReceiver gets, the settings
 * file, the palette, or the status line. shown() must run before any widget is clicked, so the
 * window has its size and is on screen. Streaming tests call start_stream() before clock.tick(),
 * and each tick sends one packet.
 */
#include "app_fixture.h"
#include "fader.h"
#include "file_text.h"
#include "main_window.h"
#include "status_line.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using test_support::put;
using test_support::slurp;

namespace {

// With DATA = 18, channel 1 reads packet[18] and channel 16 reads packet[33], which is why the
// checks index DATA + channel - 1.
constexpr std::size_t DATA = 18; // ArtDmx header length: channel n is byte 17 + n

class AppWindowTest : public ::testing::Test, protected test_support::AppFixture
{
protected:
    // Handles the pending resize and show events before returning, so the trough rectangles that
    // later clicks aim at belong to a laid-out, visible widget.
    App &shown()
    {
        App &a = start();
        window()->resize(1000, 600);
        window()->show();
        QApplication::processEvents();
        return a;
    }

    QLineEdit *ip_entry() const { return find<QLineEdit>(QStringLiteral("ip_entry")); }

    // The text is set directly rather than typed, so the entry holds exactly the given string,
    // whitespace included, when apply is clicked.
    void apply(const QString &typed)
    {
        ip_entry()->setText(typed);
        QTest::mouseClick(find<QPushButton>(QStringLiteral("apply")), Qt::LeftButton);
    }

    std::string stored_ip()
    {
        return storage::parse_json(slurp(paths.SETTINGS_FILE)).at("ip").dump();
    }
};

TEST_F(AppWindowTest, CornerFadersDriveTheirChannelsInTheNextPacket)
{
    App &a = shown();
    ui::Fader &top_left = *scale(0);
    ui::Fader &top_right = *scale(7);
    ui::Fader &bottom_left = *scale(8);
    ui::Fader &bottom_right = *scale(15);

    // End sends top_left to the top of its range, 255.
    QTest::keyClick(&top_left, Qt::Key_End);
    // Starting from 0, PageUp and then Up leave the fader at one page step plus one step,
    // PAGE_STEP + 1.
    QTest::keyClick(&bottom_left, Qt::Key_PageUp);
    QTest::keyClick(&bottom_left, Qt::Key_Up);
    const QPoint trough = top_right.trough_rect().center();
    // Two middle clicks, at the bottom and then the top of the trough; the check for 255 shows the
    // second click decides the value.
    QTest::mouseClick(&top_right, Qt::MiddleButton, {}, { trough.x(), top_right.height() - 1 });
    QTest::mouseClick(&top_right, Qt::MiddleButton, {}, { trough.x(), 0 });
    // A click at the trough's centre lands only near half of 255, so the check allows 101 to 154
    // rather than an exact value.
    QTest::mouseClick(&bottom_right, Qt::MiddleButton, {}, bottom_right.trough_rect().center());

    const int middle = bottom_right.value();
    EXPECT_GT(middle, 100);
    EXPECT_LT(middle, 155);
    const auto packet = a.output().build_packet();
    struct Case
    {
        int channel;
        int value;
    };
    const Case expected[] = {
        { 1, 255 },
        { 8, 255 },
        { 9, ui::Fader::PAGE_STEP + 1 },
        { 16, middle },
    };
    for (const Case &c : expected) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(packet[DATA + std::size_t(c.channel) - 1], c.value);
    }
    // Neighbours of the driven channels stay 0, and so does channel 17, past the sixteen faders.
    for (int channel : { 2, 7, 10, 15, 17 })
        EXPECT_EQ(packet[DATA + std::size_t(channel) - 1], 0) << "channel " << channel;
    EXPECT_EQ(a.faders().value(8), ui::Fader::PAGE_STEP + 1);
}

TEST_F(AppWindowTest, ApplyTrimsTheAddressSavesItAndLeavesTheEntryAsTyped)
{
    App &a = shown();
    // Leading spaces and a trailing tab are trimmed before the address is used and saved, while
    // the entry keeps what was typed.
    apply(QStringLiteral("  10.1.2.3\t"));
    EXPECT_EQ(a.output().ip(), "10.1.2.3");
    EXPECT_EQ(stored_ip(), "\"10.1.2.3\"");
    EXPECT_EQ(ip_entry()->text(), "  10.1.2.3\t");
}

TEST_F(AppWindowTest, ThePacketAfterApplyGoesToTheNewAddress)
{
    // Listens on a second loopback address at the same port, so packets sent after apply can be
    // told apart from those sent to the first receiver.
    test_support::UdpReceiver other("127.0.0.4", static_cast<std::uint16_t>(receiver.port()));
    shown();
    start_stream();
    // The first packet reaches the default address, which sets up the sequence check that follows.
    ASSERT_TRUE(receiver.receive(2s));
    scale(0)->setFocus();
    QTest::keyClick(scale(0), Qt::Key_End);
    apply(QStringLiteral("127.0.0.4"));
    clock.tick();
    const auto next = other.receive(2s);
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)[12], 1) << "the same stream, numbered on";
    EXPECT_EQ((*next)[DATA], 255) << "with the key press made before the tick";
    // Once the address changes, nothing more arrives at the old one.
    EXPECT_FALSE(receiver.receive(0ms));
}

TEST_F(AppWindowTest, ApplyingAnEmptyOrBlankEntryChangesAndWritesNothing)
{
    App &a = shown();
    // With the settings file gone, its absence afterwards shows that apply wrote nothing.
    std::filesystem::remove(paths.SETTINGS_FILE);
    for (const QString &typed : { QString(), QStringLiteral("   ") }) {
        apply(typed);
        EXPECT_EQ(a.output().ip(), "127.0.0.1");
        EXPECT_EQ(ip_entry()->text(), typed);
        EXPECT_FALSE(std::filesystem::exists(paths.SETTINGS_FILE));
    }
    EXPECT_EQ(said(), "");
}

TEST_F(AppWindowTest, ThemeKeepsTheStoredTextsAndShowsDefaultsWhereQtCannot)
{
    std::filesystem::create_directories(paths.SCRIPT_DIR);
    put(paths.SETTINGS_FILE,
        R"({"colorBackground": 123, "colorAccent": "red", "colorText": "no colour"})");
    shown();
    EXPECT_EQ(window()->palette().color(QPalette::Window).name(), "#000000");
    EXPECT_EQ(label(0)->palette().color(QPalette::WindowText).name(), "#ffffff");
    // The stored background 123 and the text "no colour" give the defaults black and white, while
    // "red" is readable and colours the trough.
    EXPECT_EQ(scale(0)->trough_color().name(), "#ff0000");

    // Closing writes the settings, and each stored value comes back exactly as it was, the number
    // 123 included.
    close();
    const storage::Json written = storage::parse_json(slurp(paths.SETTINGS_FILE));
    EXPECT_EQ(written.at("colorBackground"), 123);
    EXPECT_EQ(written.at("colorAccent"), "red");
    EXPECT_EQ(written.at("colorText"), "no colour");
}

TEST(AppLightenColor, WorksOnTheStoredBytes)
{
    // Adds 30 to each byte and writes lowercase hex: 0x1a = 26 becomes 56 = 0x38, and 0xEF = 239
    // goes past 255 and stops at ff.
    EXPECT_EQ(App::_lighten_color("#1a1a1a", 30), "#383838");
    EXPECT_EQ(App::_lighten_color("#ABCDEF", 30), "#c9ebff");
    // A three-digit form is returned unchanged.
    EXPECT_EQ(App::_lighten_color("#fff", 30), "#fff");
    // Bytes that are no UTF-8 come back as they were, not as replacement marks.
    EXPECT_EQ(App::_lighten_color("#\xff\xfe", 30), "#\xff\xfe");
}

} // namespace

TEST_F(AppWindowTest, TheStatusLineFollowsTheStreamFromWaitingToStopped)
{
    App &a = shown();
    ui::StatusLine &line = *a.status_line();
    // Before streaming starts, the line shows the address as not yet resolved.
    EXPECT_EQ(line.text(), "Waiting \u00b7 to 127.0.0.1 (not resolved)");

    start_stream();
    for (int i = 0; i < 5; ++i)
        clock.tick();
    // The line changes through events, so it is polled for up to 3000 ms instead of read at once.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return line.text().startsWith("Streaming to 127.0.0.1 \u00b7 "); }, 3000))
        << line.text().toStdString();
    // After start_stream and five ticks, the line reports sequence 6.
    EXPECT_TRUE(line.text().endsWith("sequence 6")) << line.text().toStdString();

    // Read before the window, and the line with it, is deleted.
    a.on_close();
    EXPECT_EQ(line.text(), "Stopped");
    close();
}
