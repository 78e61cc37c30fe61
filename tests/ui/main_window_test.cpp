/*
 * Tests of the main window's layout and look. Each test builds a Console fixture, optionally
 * setting per-fader names, fonts or colours before build(), then resizes it and measures where
 * faders, labels, frames, the address entry and the control-bar buttons land in window
 * coordinates. The buttons helper lists the bar's six buttons left to right, so tests can walk
 * them with a running right edge that starts at the entry. Other tests count paint events through
 * event filters, compare grabbed pixels with the stored theme colours, and check that a close
 * request reaches a signal while the window stays open.
 */
#include "console_fixture.h"
#include "fader.h"
#include "status_line.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>
#include <set>

namespace {

using ui_test::Console;
using ui_test::name_of;

// The order must match the bar's left-to-right order, because callers compare each button's left
// edge with the previous widget's right edge.
std::vector<QPushButton *> buttons(const ui::ConsoleWidgets &w)
{
    return { w.find_receivers, w.apply, w.edit_sliders, w.save_positions, w.restore_positions,
        w.remote };
}

TEST(MainWindow, FadersRunRowByRowInIndexOrder)
{
    Console console;
    console.build();
    const auto &scales = console.widgets.scales;
    ASSERT_EQ(scales.size(), 16u);
    ASSERT_EQ(console.widgets.labels.size(), 16u);
    ASSERT_EQ(console.widgets.frames.size(), 16u);
    // Sixteen faders in two rows of eight: index i sits in column i % 8 of row i / 8, so fader 9
    // must lie right of fader 8 and below fader 1.
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const QRect here = console.placed(scales[std::size_t(i)]);
        // Indices 0 and 8 start a row and have no left neighbour to compare with.
        if (i % 8 != 0) {
            EXPECT_GT(here.left(), console.placed(scales[std::size_t(i - 1)]).right());
        }
        if (i >= 8) {
            EXPECT_GT(here.top(), console.placed(scales[std::size_t(i - 8)]).bottom());
        }
        // Each fader is centred above its own label, in its own frame.
        const QRect label = console.placed(console.widgets.labels[std::size_t(i)]);
        EXPECT_GT(label.top(), here.bottom());
        // A 1 px tolerance allows for rounding when the label and fader widths differ in parity.
        EXPECT_LE(std::abs(label.center().x() - here.center().x()), 1);
        EXPECT_EQ(scales[std::size_t(i)]->parentWidget(), console.widgets.frames[std::size_t(i)]);
    }
}

TEST(MainWindow, ControlBarHoldsTheAddressThenTheButtonsAtTheRightEnd)
{
    Console console;
    console.build();
    const ui::ConsoleWidgets &w = console.widgets;
    EXPECT_EQ(w.ip_entry->text(), "10.0.0.7");

    const QStringList texts = { "Find\u2026", "Apply", "Edit Sliders", "Save Positions",
        "Restore Positions", "Remote" };
    // QRect::right() is inclusive, so left edge minus previous right minus 1 is the free pixels
    // between them; a 5 px margin on each of two widgets gives 10.
    int left = console.placed(w.ip_entry).right();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        const QRect button = console.placed(buttons(w)[std::size_t(i)]);
        EXPECT_EQ(buttons(w)[std::size_t(i)]->text(), texts[i]);
        EXPECT_EQ(button.left() - left - 1, 10) << "5 px either side of each";
        left = button.right();
    }
    // width() - 1 is the last pixel column, so this is the gap between the last button and the
    // window edge.
    EXPECT_EQ(console.window.width() - 1 - left, 10) << "5 px inside the bar, 5 px outside it";
}

TEST(MainWindow, WideningKeepsColumnsEqualAndWidensOnlyTheEntry)
{
    Console console;
    // A long name on one fader must not make its column wider than the others.
    console.names[5] = "A rather long name for one fader";
    console.build();
    auto widths = [&] {
        std::set<int> columns;
        for (const QFrame *frame : console.widgets.frames)
            columns.insert(frame->width());
        return columns;
    };
    const std::set<int> before = widths();
    const int entry_before = console.widgets.ip_entry->width();
    std::vector<int> buttons_before;
    for (const QPushButton *b : buttons(console.widgets))
        buttons_before.push_back(b->width());

    // The expectations below treat this as 400 px of extra width: each of the 8 columns gains 400
    // / 8 = 50 px, and the entry takes all 400 in the bar.
    console.resize(1400, 600);

    const std::set<int> after = widths();
    // A set with one element means all 16 frames share a single width.
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(*after.begin() - *before.begin(), 400 / 8);
    EXPECT_EQ(console.widgets.ip_entry->width() - entry_before, 400);
    for (std::size_t i = 0; i < buttons_before.size(); ++i)
        EXPECT_EQ(buttons(console.widgets)[i]->width(), buttons_before[i]);
    // The faders are not stretched sideways.
    EXPECT_EQ(console.widgets.scales[0]->width(), console.widgets.scales[0]->sizeHint().width());
}

// Small laptops and touch panels. As the window narrows, the entry gives way
// first, then the room beside the buttons' text, then the space beside the
// faders and their values; never the buttons' text or the 20 px troughs.
TEST(MainWindow, NarrowingGivesWayInTurnsAndKeepsEveryControlUsable)
{
    Console console;
    console.names[0] = "Dimmer";
    console.build();
    const ui::ConsoleWidgets &w = console.widgets;
    // The window's minimum width hint must be below 640 so the last step is narrower than every
    // other step.
    const int least = console.window.minimumSizeHint().width();
    ASSERT_LT(least, 640);

    for (const QSize size :
        { QSize(800, 480), QSize(700, 500), QSize(640, 400), QSize(least, 400) }) {
        SCOPED_TRACE(size.width());
        console.resize(size.width(), size.height());
        // If the window refused the size, every measurement below would belong to a different
        // width.
        ASSERT_EQ(console.window.size(), size);

        bool a_button_gave_way = false;
        int left = console.placed(w.ip_entry).right();
        for (QPushButton *button : buttons(w)) {
            const QRect placed = console.placed(button);
            EXPECT_EQ(placed.left() - left - 1, 10);
            // Two pixels past the text's advance: a button may lose its padding, but never any of
            // its text.
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 2)
                << button->text().toStdString();
            // A button below its size hint has started giving way, so by then the entry must
            // already be at its minimum.
            a_button_gave_way |= button->width() < button->sizeHint().width();
            left = placed.right();
        }
        EXPECT_EQ(console.window.width() - 1 - left, 10);
        if (a_button_gave_way) {
            EXPECT_EQ(w.ip_entry->width(), w.ip_entry->minimumSizeHint().width());
        }

        for (std::size_t i = 0; i < 16; ++i) {
            const ui::Fader &fader = *w.scales[i];
            // The trough keeps its fixed width and stays inside the fader, and the fader keeps
            // room for at least two knob lengths.
            EXPECT_EQ(fader.trough_rect().width(), ui::Fader::TROUGH_WIDTH);
            EXPECT_GE(fader.trough_rect().left(), 0);
            EXPECT_LE(fader.trough_rect().right(), fader.width() - 1);
            EXPECT_GE(fader.height(), 2 * ui::Fader::KNOB_LENGTH);
            EXPECT_LE(console.placed(w.frames[i]).right(), console.window.width() - 1);
        }
        const QRect first = console.placed(w.frames[0]);
        const QRect second = console.placed(w.frames[1]);

        // From 640 px up the first fader still shows its value; only at the least width may it
        // hide it.
        if (size.width() >= 640) {
            EXPECT_TRUE(w.scales[0]->shows_value());
        }
        // At 800×480 nothing has given way yet: full button widths, 10 px between columns, and
        // faders at least four knobs tall.
        if (size == QSize(800, 480)) {
            for (QPushButton *button : buttons(w))
                EXPECT_EQ(button->width(), button->sizeHint().width());
            EXPECT_GE(w.ip_entry->width(), w.ip_entry->minimumSizeHint().width());
            EXPECT_EQ(second.left() - first.right() - 1, 10);
            EXPECT_GE(w.scales[0]->height(), 4 * ui::Fader::KNOB_LENGTH);
        }
    }
}

TEST(MainWindow, AStatusUpdateRepaintsTheLineAloneAndMovesNothing)
{
    Console console;
    console.build();
    // Counts Paint events and returns false, so the watched widget still paints normally.
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } faders, line;
    for (ui::Fader *fader : console.widgets.scales)
        fader->installEventFilter(&faders);
    ui::StatusLine &status_line = *console.widgets.status_line;
    status_line.installEventFilter(&line);
    const QRect placed = status_line.geometry();

    artnet::OutputStatus status;
    // A long host name checks that long text does not resize the line.
    status.name = "a-rather-long-host-name-for-a-node.stage.example";
    status.state = artnet::OutputState::streaming;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= 3; ++i) {
        status.packets_sent = std::uint64_t(i * 17);
        status.sequence = i * 17;
        // Each update lands one UPDATE_INTERVAL after the last, so each one is expected to repaint
        // once.
        status_line.show_status(status, start + i * ui::StatusLine::UPDATE_INTERVAL);
        // Flushes queued paints so they are counted before the next update.
        QApplication::processEvents();
    }
    EXPECT_EQ(line.paints, 3);
    EXPECT_EQ(faders.paints, 0);
    // An unchanged geometry means the line's text did not push any neighbour around.
    EXPECT_EQ(status_line.geometry(), placed);
}

TEST(MainWindow, TallerWindowLengthensTheFadersNotTheLabels)
{
    Console console;
    console.build();
    const int fader_before = console.widgets.scales[3]->height();
    const int label_before = console.widgets.labels[3]->height();

    console.resize(1000, 900);

    // Faders 3 and 12 sit in different rows and must each gain the same 150 px, so extra height is
    // split evenly between the rows.
    for (std::size_t i : { 3u, 12u }) {
        SCOPED_TRACE(i);
        EXPECT_EQ(console.widgets.scales[i]->height() - fader_before, 150);
        EXPECT_EQ(console.widgets.labels[i]->height(), label_before);
    }
}

TEST(MainWindow, RowsShareTheSpareHeightSoLargerFontsKeepTheirRowTaller)
{
    Console console;
    // The second row gets 36-point labels, so its labels are taller than the first row's.
    for (std::size_t i = 8; i < 16; ++i)
        console.fonts[i] = 36;
    console.build();
    console.resize(1000, 900);

    const auto &labels = console.widgets.labels;
    const auto &frames = console.widgets.frames;
    const int label_gap = labels[8]->height() - labels[0]->height();
    ASSERT_GT(label_gap, 20);
    // Equal shares of the spare height, give or take the odd pixel.
    EXPECT_NEAR(frames[8]->height() - frames[0]->height(), label_gap, 1);
    EXPECT_NEAR(console.widgets.scales[8]->height(), console.widgets.scales[0]->height(), 1);
}

TEST(MainWindow, PlainWidgetsAndThemedCellsShowTheStoredBackground)
{
    Console console;
    console.build("#300000");
    const ui::ConsoleWidgets &w = console.widgets;

    const QImage frame = ui_test::rendered(*w.frames[0]);
    const QRect label = w.labels[0]->geometry();
    // Pixel (0, 0) of the frame and a pixel just inside the label both show the stored background,
    // so the label adds no fill of its own.
    EXPECT_EQ(name_of(frame.pixelColor(0, 0)), "#300000");
    EXPECT_EQ(name_of(frame.pixelColor(label.left() + 1, label.top() + 1)), "#300000");
    EXPECT_EQ(name_of(w.labels[0]->palette().color(QPalette::WindowText)), Console::FG);

    // Around the plain frame, the themed cell and bar.
    const QImage window = ui_test::rendered(console.window);
    const QRect cell = console.placed(w.frames[0]);
    // Two pixels outside the cell is window background; three pixels left of the entry is bar
    // background; two pixels inside the entry is its accent face.
    EXPECT_EQ(name_of(window.pixelColor(cell.left() - 2, cell.top() - 2)), "#300000");
    const QRect entry = console.placed(w.ip_entry);
    EXPECT_EQ(name_of(window.pixelColor(entry.left() - 3, entry.center().y())), "#300000");
    EXPECT_EQ(name_of(window.pixelColor(entry.left() + 2, entry.top() + 2)), Console::ACCENT);
}

TEST(MainWindow, StandardDialogsOverItKeepThePlatformsLook)
{
    Console console;
    console.build();
    // The application palette is captured first, and dialogs parented to the themed window must
    // still use it.
    const QPalette platform = QApplication::palette();

    QMessageBox message(QMessageBox::Critical, "Save Error", "x", QMessageBox::Ok, &console.window);
    QColorDialog chooser(QColor("#123456"), &console.window);
    // Non-native dialogs are Qt widgets, so they can be grabbed and searched for their buttons.
    chooser.setOption(QColorDialog::DontUseNativeDialog);
    QFileDialog files(&console.window);
    files.setOption(QFileDialog::DontUseNativeDialog);
    for (QDialog *dialog : std::initializer_list<QDialog *> { &message, &chooser, &files }) {
        SCOPED_TRACE(dialog->metaObject()->className());
        dialog->show();
        QApplication::processEvents();
        EXPECT_EQ(
            name_of(ui_test::pixel(*dialog, { 1, 1 })), name_of(platform.color(QPalette::Window)));
        const auto dialog_buttons = dialog->findChildren<QPushButton *>();
        ASSERT_FALSE(dialog_buttons.isEmpty());
        for (QPushButton *button : dialog_buttons) {
            // Hidden buttons are never drawn, so their palette does not matter.
            if (!button->isVisible())
                continue;
            EXPECT_EQ(name_of(button->palette().color(QPalette::Active, QPalette::ButtonText)),
                name_of(platform.color(QPalette::Active, QPalette::ButtonText)));
            // A button centre in the accent colour would mean the console's button theme leaked
            // into the dialog.
            EXPECT_NE(name_of(ui_test::pixel(*button, button->rect().center())), Console::ACCENT);
        }
        dialog->hide();
    }
}

TEST(MainWindow, CloseRequestGoesToTheHandlerAndTheWindowStays)
{
    // A bare MainWindow without the fixture, since only its close handling is tested.
    ui::MainWindow window;
    int requests = 0;
    QObject::connect(&window, &ui::MainWindow::close_requested, [&] { ++requests; });
    window.show();
    // close() returns false because the close event is refused; the request reaches
    // close_requested exactly once.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(window.isVisible());
}

} // namespace
