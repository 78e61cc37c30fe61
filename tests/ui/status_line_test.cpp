/*
 * Tests StatusLine's text, alarm state, background colour, change signal and accessibility, and
 * the time_ago wording. Every show_status call passes the current time, and the packets/s figure
 * comes from the change in packets_sent since the previous call divided by the time between them,
 * so calls in each test run forward in time. For example, 33 packets at 1 s then 50 at 1.5 s gives
 * (50 − 33) / 0.5 = 34 packets/s.
 */
#include "status_line.h"
#include "widget_pixels.h"

#include <QAccessible>
#include <QApplication>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using artnet::OutputState;
using Clock = std::chrono::steady_clock;

// Background, accent and text colours in that order; the alarm test expects the accent, #405060,
// as the background.
const ui::ThemeColors COLORS { QColor("#102030"), QColor("#405060"), QColor("#e0d0c0") };

artnet::OutputStatus streaming(std::uint64_t packets, int sequence)
{
    artnet::OutputStatus status;
    status.name = "stage-node";
    status.address = "10.0.0.5";
    status.packets_sent = packets;
    status.sequence = sequence;
    status.state = OutputState::streaming;
    return status;
}

TEST(StatusLine, SaysWhereTheStreamGoesAndHowFast)
{
    ui::StatusLine line(COLORS);
    const Clock::time_point start = Clock::now();
    artnet::OutputStatus waiting = streaming(0, 0);
    waiting.state = OutputState::waiting;
    // With no resolved address the text says "(not resolved)" in place of one.
    waiting.address.clear();
    line.show_status(waiting, start);
    EXPECT_EQ(line.text(), "Waiting \u00b7 to stage-node (not resolved)");

    line.show_status(streaming(33, 33), start + 1s);
    EXPECT_EQ(
        line.text(), "Streaming to stage-node (10.0.0.5) \u00b7 33 packets/s \u00b7 sequence 33");
    line.show_status(streaming(50, 50), start + 1500ms);
    EXPECT_EQ(
        line.text(), "Streaming to stage-node (10.0.0.5) \u00b7 34 packets/s \u00b7 sequence 50");

    artnet::OutputStatus by_address = streaming(66, 66);
    by_address.name = "10.0.0.5";
    // When the name is the address itself, it is not repeated in brackets; (66 − 50) / 0.5 s = 32
    // packets/s.
    line.show_status(by_address, start + 2s);
    EXPECT_EQ(line.text(), "Streaming to 10.0.0.5 \u00b7 32 packets/s \u00b7 sequence 66");

    artnet::OutputStatus stopped = by_address;
    stopped.state = OutputState::stopped;
    stopped.failed_sends = 3;
    // A stopped output shows only "Stopped", and its failed sends do not raise the alarm.
    line.show_status(stopped, start + 3s);
    EXPECT_EQ(line.text(), "Stopped");
    EXPECT_FALSE(line.alarmed());
}

TEST(StatusLine, FailingSendsShowASignTextAndTheAccentNotJustAColour)
{
    ui::StatusLine line(COLORS);
    // Given a real width so the grab has pixels to sample.
    line.resize(600, line.sizeHint().height());
    const Clock::time_point start = Clock::now();
    line.show_status(streaming(10, 10), start);
    const QImage calm = ui_test::rendered(line);
    EXPECT_EQ(ui_test::name_of(calm.pixelColor(1, 1)), "#102030");

    artnet::OutputStatus failing = streaming(10, 10);
    failing.failed_sends = 4;
    failing.last_error = "Network is unreachable";
    failing.last_error_at = start + 500ms;
    // No packets since the first call (10 → 10), so 0 packets/s and the alarm; the error is 2500 −
    // 500 ms = 2 s old.
    line.show_status(failing, start + 2500ms);
    EXPECT_TRUE(line.alarmed());
    EXPECT_EQ(line.text(),
        "\u26a0 Sends failing \u00b7 Streaming to stage-node (10.0.0.5) \u00b7 0 packets/s \u00b7 "
        "sequence 10 \u00b7 4 failed sends, last: Send error: Network is unreachable (2 s ago)");
    EXPECT_EQ(ui_test::name_of(ui_test::pixel(line, { 1, 1 })), "#405060");

    // Sending again: the count and the last error stay, the alarm goes.
    artnet::OutputStatus recovered = failing;
    recovered.packets_sent = 43;
    // Packets rose from 10 to 43, so sends work again and the alarm clears; the error is now 123 s
    // old, shown as "2 min ago".
    line.show_status(recovered, start + 3500ms + 2min);
    EXPECT_FALSE(line.alarmed());
    EXPECT_EQ(line.text(),
        "Streaming to stage-node (10.0.0.5) \u00b7 0 packets/s \u00b7 sequence 10 \u00b7 4 failed "
        "sends, last: Send error: Network is unreachable (2 min ago)");
}

TEST(StatusLine, IsAStatusBarToAScreenReaderThatSpeaksOnlyOnChange)
{
    ui::StatusLine line(COLORS);
    int changes = 0;
    QObject::connect(&line, &ui::StatusLine::text_changed, [&] { ++changes; });

    const Clock::time_point start = Clock::now();
    line.show_status(streaming(0, 0), start);
    line.show_status(streaming(33, 33), start + 1s);
    line.show_status(streaming(33, 33), start + 2s); // the rate drops to 0: a change
    line.show_status(streaming(33, 33), start + 3s); // nothing new
    line.show_status(streaming(33, 33), start + 4s);
    // Three changes: the first text, the 33 packets/s text, then the 0 packets/s text; the two
    // repeats emit nothing.
    EXPECT_EQ(changes, 3);

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&line);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::StatusBar);
    EXPECT_EQ(accessible->text(QAccessible::Name), line.text());
}

TEST(TimeAgo, CountsSecondsThenMinutesThenHours)
{
    // Negative ages clamp to 0; 60 s switches to minutes and 3599 s truncates to 59 min; 7200 s is
    // 2 h.
    EXPECT_EQ(ui::time_ago(-1s), "0 s ago");
    EXPECT_EQ(ui::time_ago(59s), "59 s ago");
    EXPECT_EQ(ui::time_ago(60s), "1 min ago");
    EXPECT_EQ(ui::time_ago(3599s), "59 min ago");
    EXPECT_EQ(ui::time_ago(7200s), "2 h ago");
}

} // namespace
