/*
 * Google Test cases that drive the Fader widget with QTest keys and mouse events and check its
 * value, its signals and its pixels. FaderTest puts one fader in a shown host with a vertical
 * layout and three distinct colours, then processes events, so knob_rect and trough_rect hold
 * settled geometry before any test reads them. QSignalSpy separates valueChanged from moved: moved
 * counts only what the operator does, and show_value is the path for outside updates. The last
 * fixture test binds faders to a FaderModel through bind_faders. FaderWidth builds a bare fader to
 * check how its width decides whether the value text is drawn.
 */
#include "fader.h"
#include "fader_binding.h"
#include "fader_model.h"
#include "widget_pixels.h"

#include <QBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using ui_test::name_of;
using ui_test::pixel;

// The three colours differ, so a single pixel check can tell background, text and trough apart.
const QColor BG("#102030");
const QColor FG("#e0d0c0");
const QColor TROUGH("#800000");

// Counts the relayouts asked of a widget.
class LayoutRequests : public QObject
{
public:
    int count = 0;

protected:
    // The filter only counts and returns false, so every event still reaches the host.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        return false;
    }
};

class FaderTest : public ::testing::Test
{
protected:
    QWidget host;
    // Allocated with new because addWidget makes host its parent, and host deletes it when the
    // fixture ends.
    ui::Fader *fader = new ui::Fader;

    void SetUp() override
    {
        auto *box = new QVBoxLayout(&host);
        box->addWidget(fader);
        fader->set_colors(BG, FG);
        fader->set_trough_color(TROUGH);
        host.resize(120, 300);
        host.show();
        QApplication::processEvents();
    }

    // Uses the trough's horizontal centre, so a click lands in the trough and not on the value
    // text drawn to its left.
    QPoint trough_at(int y) const { return { fader->trough_rect().center().x(), y }; }
};

TEST_F(FaderTest, KeysStepPageAndJumpToTheEnds)
{
    struct Case
    {
        const char *name;
        int start;
        Qt::Key key;
        int expected;
    };
    // The last four cases check clamping: Up at 255 and Down at 0 change nothing, and a page from
    // 250 or 5 stops at 255 or 0.
    const Case cases[] = {
        { "up", 100, Qt::Key_Up, 101 },
        { "down", 100, Qt::Key_Down, 99 },
        { "page up", 100, Qt::Key_PageUp, 100 + ui::Fader::PAGE_STEP },
        { "page down", 100, Qt::Key_PageDown, 100 - ui::Fader::PAGE_STEP },
        { "home is the minimum", 100, Qt::Key_Home, 0 },
        { "end is the maximum", 100, Qt::Key_End, 255 },
        { "up at the top", 255, Qt::Key_Up, 255 },
        { "down at the bottom", 0, Qt::Key_Down, 0 },
        { "page up near the top", 250, Qt::Key_PageUp, 255 },
        { "page down near the bottom", 5, Qt::Key_PageDown, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fader->setValue(c.start);
        // The spy is created after setValue, so it counts only the signal caused by the key.
        QSignalSpy changed(fader, &ui::Fader::valueChanged);
        QTest::keyClick(fader, c.key);
        EXPECT_EQ(fader->value(), c.expected);
        // When the key cannot move the value, valueChanged must not be emitted at all.
        if (c.expected == c.start) {
            EXPECT_EQ(changed.count(), 0);
        } else {
            ASSERT_EQ(changed.count(), 1);
            EXPECT_EQ(changed.at(0).at(0).toInt(), c.expected);
        }
    }
}

TEST_F(FaderTest, LeftClickInTheTroughPagesTowardThePointer)
{
    fader->setValue(100);
    QSignalSpy changed(fader, &ui::Fader::valueChanged);

    // However far from the knob: one page, never a jump to the pointer.
    QTest::mouseClick(fader, Qt::LeftButton, {}, trough_at(0));
    EXPECT_EQ(fader->value(), 100 + ui::Fader::PAGE_STEP);
    // From 100 plus a page, the first bottom click returns to 100 and the second goes one page
    // below it: each click pages from where the knob now stands.
    QTest::mouseClick(fader, Qt::LeftButton, {}, trough_at(fader->height() - 1));
    EXPECT_EQ(fader->value(), 100);
    QTest::mouseClick(fader, Qt::LeftButton, {}, trough_at(fader->height() - 1));
    EXPECT_EQ(fader->value(), 100 - ui::Fader::PAGE_STEP);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(FaderTest, HoldingTheLeftButtonPagesOnUntilTheKnobReachesThePointer)
{
    // A quarter of the height from the top lies above the knob, which starts at the bottom, so
    // holding the button must page upward repeatedly.
    const int target_y = fader->height() / 4;
    QSignalSpy moved(fader, &ui::Fader::moved);
    QTest::mousePress(fader, Qt::LeftButton, {}, trough_at(target_y));
    // qWaitFor spins the event loop for up to 10 seconds so that the repeat can fire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fader->knob_rect().top() <= target_y; }, 10000));
    // The step that reaches the pointer is the last one.
    EXPECT_GE(fader->knob_rect().bottom(), target_y);
    const int reached = fader->value();
    EXPECT_LT(reached, 255) << "stopped at the pointer, not at the top";
    EXPECT_EQ(reached % ui::Fader::PAGE_STEP, 0) << "moved in whole pages";
    // The fader started at 0, so reached / PAGE_STEP is the number of pages taken, and each page
    // must emit exactly one moved.
    EXPECT_EQ(moved.count(), reached / ui::Fader::PAGE_STEP);
    QTest::mouseRelease(fader, Qt::LeftButton, {}, trough_at(target_y));
    // Releasing stops the repeat, and the value stays where it got to.
    EXPECT_EQ(fader->value(), reached);
}

TEST_F(FaderTest, MiddleButtonJumpsToThePointerTopIs255BottomIs0)
{
    fader->setValue(100);
    QSignalSpy changed(fader, &ui::Fader::valueChanged);

    // The middle button maps the pointer height straight to a value: the top row gives 255 and the
    // bottom row gives 0.
    QTest::mouseClick(fader, Qt::MiddleButton, {}, trough_at(0));
    EXPECT_EQ(fader->value(), 255);
    QTest::mouseClick(fader, Qt::MiddleButton, {}, trough_at(fader->height() - 1));
    EXPECT_EQ(fader->value(), 0);
    QTest::mouseClick(fader, Qt::MiddleButton, {}, trough_at(fader->height() / 2));
    // Halfway down gives about 128; a tolerance of one allows for pixel rounding.
    EXPECT_NEAR(fader->value(), 128, 1);

    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 255);
    EXPECT_EQ(changed.at(1).at(0).toInt(), 0);
}

TEST_F(FaderTest, DraggingTheKnobFollowsThePointerWithoutAJump)
{
    const QPoint knob = fader->knob_rect().center();
    // Gripping 8 pixels off centre checks that the knob keeps its offset to the pointer instead of
    // snapping its centre to it.
    const QPoint grip = knob + QPoint(0, 8); // off the knob's centre
    QSignalSpy changed(fader, &ui::Fader::valueChanged);

    QTest::mousePress(fader, Qt::LeftButton, {}, grip);
    EXPECT_EQ(fader->value(), 0) << "grabbing the knob must not move it";
    // Raising the pointer by half the height should cover about half of 0..255, so the check is a
    // window around 128 rather than an exact value.
    QTest::mouseMove(fader, grip - QPoint(0, fader->height() / 2));
    const int halfway = fader->value();
    EXPECT_GT(halfway, 100);
    EXPECT_LT(halfway, 155);
    // A pointer 50 pixels above the widget clamps the value at 255.
    QTest::mouseMove(fader, trough_at(-50));
    EXPECT_EQ(fader->value(), 255);
    QTest::mouseRelease(fader, Qt::LeftButton, {}, trough_at(-50));

    // Exactly two changes, one for each move: neither the press nor the release emits one.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toInt(), halfway);
    EXPECT_EQ(changed.at(1).at(0).toInt(), 255);
}

TEST_F(FaderTest, PaintsTroughKnobAndValueInItsOwnColours)
{
    fader->setValue(111);
    const QRect knob = fader->knob_rect();
    // 20 pixels below the knob the pointer is on bare trough, with no knob over it.
    const QPoint trough_point = trough_at(knob.bottom() + 20);
    EXPECT_EQ(name_of(pixel(*fader, trough_point)), name_of(TROUGH));
    EXPECT_EQ(fader->trough_rect().width(), 20);
    // The knob body is painted in the background colour.
    EXPECT_EQ(name_of(pixel(*fader, knob.center())), name_of(BG));
    EXPECT_EQ(name_of(pixel(*fader, { 0, 0 })), name_of(BG));

    // The number stands left of the trough, level with the knob.
    const QImage image = ui_test::rendered(*fader);
    const QRect beside_knob(0, knob.top(), fader->trough_rect().left(), knob.height());
    EXPECT_TRUE(ui_test::shows_color(image, beside_knob, FG));
    // 100 pixels lower the text must be absent, showing that the number moves with the knob.
    EXPECT_FALSE(ui_test::shows_color(image, beside_knob.translated(0, 100), FG));

    QTest::mouseMove(fader, knob.center());
    // Hovering the knob repaints it in a fixed grey, and moving away restores the background.
    EXPECT_EQ(name_of(pixel(*fader, knob.center())), "#606060");
    QTest::mouseMove(fader, trough_point);
    EXPECT_EQ(name_of(pixel(*fader, knob.center())), name_of(BG));
}

TEST_F(FaderTest, MovingNeverAsksForARelayout)
{
    LayoutRequests requests;
    // Qt posts LayoutRequest to a widget's parent when a child calls updateGeometry(), so
    // filtering on host catches any such request from the fader.
    host.installEventFilter(&requests);
    fader->setValue(7);
    QTest::keyClick(fader, Qt::Key_PageUp);
    QTest::mousePress(fader, Qt::MiddleButton, {}, trough_at(fader->height() - 1));
    QTest::mouseMove(fader, trough_at(0));
    QTest::mouseRelease(fader, Qt::MiddleButton, {}, trough_at(0));
    // Delivers any posted LayoutRequest before the count is read.
    QApplication::processEvents();
    // Reaching 255 confirms that the middle-button drag ended at the top.
    EXPECT_EQ(fader->value(), 255);
    EXPECT_EQ(requests.count, 0);
}

TEST_F(FaderTest, ReportsOnlyTheOperatorsMoves)
{
    QSignalSpy moved(fader, &ui::Fader::moved);
    // show_value sets the value the way an outside update does, without emitting moved.
    fader->show_value(40);
    EXPECT_EQ(fader->value(), 40);
    EXPECT_EQ(moved.count(), 0) << "an outside update is not a move";

    fader->setFocus();
    QTest::keyClick(fader, Qt::Key_Up);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 41);
}

TEST_F(FaderTest, ADraggedFaderHoldsOutsideUpdatesUntilReleased)
{
    const QPoint knob = fader->knob_rect().center();
    QTest::mousePress(fader, Qt::LeftButton, {}, knob);
    fader->show_value(200);
    EXPECT_EQ(fader->value(), 0) << "the pointer keeps the fader while it drags";
    QTest::mouseRelease(fader, Qt::LeftButton, {}, knob);
    EXPECT_EQ(fader->value(), 200) << "the latest outside value once released";

    // A move after the outside update wins over it.
    QTest::mousePress(fader, Qt::LeftButton, {}, fader->knob_rect().center());
    fader->show_value(10);
    QTest::mouseMove(fader, fader->knob_rect().center() - QPoint(0, 20));
    const int dragged = fader->value();
    // After the release the knob stood at 200 and the pointer moved up, so the drag must give more
    // than 200 and not the later outside 10.
    EXPECT_GT(dragged, 200);
    QTest::mouseRelease(fader, Qt::LeftButton, {}, fader->knob_rect().center());
    EXPECT_EQ(fader->value(), dragged);
}

TEST_F(FaderTest, FollowsItsModelWithOneUpdatePerMove)
{
    console::FaderModel model;
    auto *other = new ui::Fader;
    host.layout()->addWidget(other);
    ui::Fader *const faders[] = { fader, other };
    // The model is set before binding, so binding must copy the model's values into the faders.
    model.set_value(1, 77);
    ui::bind_faders(model, faders);
    EXPECT_EQ(other->value(), 77) << "bound faders start at the model's values";

    QSignalSpy changes(&model, &console::FaderModel::value_changed);
    fader->setFocus();
    QTest::keyClick(fader, Qt::Key_PageUp);
    ASSERT_EQ(changes.count(), 1);
    // The first argument of value_changed is the fader's index; here the first fader moved from 0
    // up one page.
    EXPECT_EQ(changes.at(0).at(0).toInt(), 0);
    EXPECT_EQ(model.value(0), ui::Fader::PAGE_STEP);

    // Another surface moves fader 2: only that fader follows, and the echo
    // of its own update changes nothing more.
    changes.clear();
    QSignalSpy other_moved(other, &ui::Fader::moved);
    // 300 lies outside 0..255; the bound fader shows it clamped to 255, and it emits neither moved
    // nor a second model change.
    model.set_value(1, 300);
    EXPECT_EQ(other->value(), 255);
    EXPECT_EQ(fader->value(), ui::Fader::PAGE_STEP);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(other_moved.count(), 0);

    // Deleting the fader must end its connection, so the model update below must not touch the
    // freed widget.
    delete other;
    model.set_value(1, 3); // the connection ended with the fader
    EXPECT_EQ(model.value(1), 3);
}

} // namespace

TEST(FaderWidth, NarrowsToItsTroughAndThenLeavesTheValueOut)
{
    ui::Fader fader;
    fader.set_colors(BG, FG);
    fader.setValue(255);
    // At its smallest the fader is only as wide as its trough.
    EXPECT_EQ(fader.minimumSizeHint().width(), ui::Fader::TROUGH_WIDTH);
    // Three widths are tried: the full size hint, 40, and the bare trough; only the size hint
    // leaves room for the value.
    for (const int width : { fader.sizeHint().width(), 40, ui::Fader::TROUGH_WIDTH }) {
        SCOPED_TRACE(width);
        fader.resize(width, 200);
        EXPECT_EQ(fader.trough_rect().width(), ui::Fader::TROUGH_WIDTH);
        EXPECT_EQ(fader.shows_value(), width == fader.sizeHint().width());
        // Nothing but the background beside the trough where the value would stand.
        const QImage image = ui_test::rendered(fader);
        const QRect beside(0, 0, fader.trough_rect().left(), 40);
        EXPECT_EQ(ui_test::shows_color(image, beside, FG), fader.shows_value());
    }
}
