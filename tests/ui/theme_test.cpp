/*
 * Tests the theme helpers and the flat style: how lighten_color reworks "#rrggbb" text, how
 * theme_colors falls back per role, and how a Theme applied to a container colours the widgets,
 * pop-ups, hover state, focus and caret of a dialog built afterwards. ThemeTest::SetUp applies the
 * flat style to the application before each test, and LaterDialog then applies the theme to its
 * contents and shows the dialog, so every pixel check reads a widget already laid out and painted.
 * The caret test changes a caret owned by the application and restores its flash time at the end.
 */
#include "plain_widgets.h"
#include "text_caret.h"
#include "theme.h"
#include "widget_pixels.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

namespace {

using ui_test::name_of;
using ui_test::pixel;

TEST(LightenColor, AddsToEachPairOrReturnsItsInputUnchanged)
{
    struct Case
    {
        const char *input;
        int amount;
        const char *expected;
    };
    // Characters 1–2, 3–4 and 5–6 are read as hex pairs, each raised by the amount and capped at
    // 255: 0x1a = 26, plus 30 is 56 = 0x38. For "#12345": 0x12 + 30 = 0x30, 0x34 + 30 = 0x52, 0x5
    // + 30 = 0x23.
    const Case cases[] = {
        { "#1a1a1a", 30, "#383838" },
        { "#000000", 30, "#1e1e1e" },
        { "#f0e0d0", 30, "#fffeee" }, // red capped at 255
        { "#ffffff", 30, "#ffffff" },
        { "#ABCDEF", 30, "#c9ebff" }, // uppercase read, lowercase written
        { "#1a1a1aff", 30, "#383838" }, // past the seventh character is ignored
        { "#fff", 30, "#fff" }, // no third pair
        { "red", 30, "red" },
        { "#xyz123", 30, "#xyz123" }, // first pair not hexadecimal
        { "#12345", 30, "#305223" }, // a pair cut short keeps its one digit
        { "x1a1a1a", 30, "#383838" }, // the first character is not examined
        { "#1a 1a1", 30, "#1a 1a1" }, // a blank is no hex digit
        { "", 30, "" },
        { "#", 30, "#" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(
            ui::lighten_color(QString::fromLatin1(c.input), c.amount).toStdString(), c.expected);
    }
}

TEST(ThemeColors, FallBackPerRoleWhereQtCannotReadTheText)
{
    // Qt reads "#abc" as #aabbcc and "red" as #ff0000.
    const ui::ThemeColors usable = ui::theme_colors("#102030", "red", "#abc");
    EXPECT_EQ(name_of(usable.bg), "#102030");
    EXPECT_EQ(name_of(usable.accent), "#ff0000");
    EXPECT_EQ(name_of(usable.fg), "#aabbcc");

    // Each role has its own default: black background, #1a1a1a accent, white text.
    const ui::ThemeColors unusable = ui::theme_colors("", "#12", "123");
    EXPECT_EQ(name_of(unusable.bg), "#000000");
    EXPECT_EQ(name_of(unusable.accent), "#1a1a1a");
    EXPECT_EQ(name_of(unusable.fg), "#ffffff");
}

// A window of the program, holding one widget of each themed kind in its
// themed contents. The frame and the label sit on a red plain frame, so they
// only show the background colour if the theme paints them.
struct LaterDialog
{
    QDialog dialog;
    // Widgets made with new are owned by the dialog once laid out, and are deleted along with it.
    QFrame *contents = new QFrame;
    QPushButton *button = new QPushButton(QStringLiteral("Save"));
    QLineEdit *entry = new QLineEdit(QStringLiteral("x"));
    QComboBox *combo = new QComboBox;
    QFrame *frame = new QFrame;
    QLabel *label = new QLabel(QStringLiteral("  "));
    QScrollBar *scroll_bar = new QScrollBar(Qt::Vertical);

    explicit LaterDialog(const ui::Theme &theme)
    {
        auto *window_box = new QHBoxLayout(&dialog);
        window_box->setContentsMargins(0, 0, 0, 0);
        window_box->addWidget(contents);
        // The theme goes on before any child is added, so the test shows it reaches children added
        // later.
        theme.apply_to(*contents);
        auto *box = new QHBoxLayout(contents);
        box->addWidget(button);
        box->addWidget(entry);
        combo->addItems({ QStringLiteral("12"), QStringLiteral("14") });
        box->addWidget(combo);
        // A red PlainFrame behind the frame and label: they show the background colour only if the
        // theme paints them.
        auto *red = new ui::PlainFrame;
        red->set_background(Qt::red);
        auto *red_box = new QHBoxLayout(red);
        red_box->setContentsMargins(4, 4, 4, 4);
        frame->setFixedSize(20, 20);
        red_box->addWidget(frame);
        red_box->addWidget(label);
        box->addWidget(red);
        scroll_bar->setRange(0, 100);
        // The fixed height makes sure the trough reaches y = 110, where the case below samples it.
        scroll_bar->setFixedHeight(120);
        box->addWidget(scroll_bar);
        dialog.show();
        QApplication::processEvents();
    }
};

class ThemeTest : public ::testing::Test
{
protected:
    static constexpr char BG[] = "#102030";
    static constexpr char ACCENT[] = "#405060";
    static constexpr char FG[] = "#e0d0c0";

    void SetUp() override { ui::apply_flat_style(ui_test::application()); }

    const ui::Theme theme { BG, ACCENT, FG };
};

TEST_F(ThemeTest, ReachesEveryThemedKindInAWindowMadeLater)
{
    LaterDialog later(theme);
    struct Case
    {
        const char *kind;
        QWidget *widget;
        QPoint at;
        const char *expected;
    };
    // Samples sit one or two pixels inside each widget to miss borders; the frame's (10, 10) is
    // the centre of its fixed 20×20.
    const Case cases[] = {
        { "window", later.contents, { 1, 1 }, BG },
        { "button face", later.button, { 2, 2 }, ACCENT },
        { "entry field", later.entry, { 2, 2 }, ACCENT },
        { "read-only list field", later.combo, { 2, 2 }, ACCENT },
        { "frame", later.frame, { 10, 10 }, BG },
        { "label", later.label, { 1, 1 }, BG },
        { "scroll bar trough", later.scroll_bar, { 1, 110 }, ACCENT },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(name_of(pixel(*c.widget, c.at)), c.expected);
    }

    struct TextCase
    {
        const char *kind;
        QWidget *widget;
        QPalette::ColorRole role;
    };
    const TextCase texts[] = {
        { "button", later.button, QPalette::ButtonText },
        { "entry text and insertion cursor", later.entry, QPalette::Text },
        { "list text", later.combo, QPalette::ButtonText },
        { "label", later.label, QPalette::WindowText },
    };
    for (const TextCase &c : texts) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(name_of(c.widget->palette().color(c.role)), FG);
    }
}

TEST_F(ThemeTest, PopUpsOfThemedWidgetsAreThemedToo)
{
    LaterDialog later(theme);
    // As the entry's own context menu is made: a window parented to it.
    QMenu menu(later.entry);
    menu.addAction(QStringLiteral("Copy"));
    menu.popup(later.entry->mapToGlobal(QPoint(0, 0)));
    QApplication::processEvents();
    const QImage image = ui_test::rendered(menu);
    EXPECT_TRUE(ui_test::shows_color(image, image.rect(), QColor(ACCENT)));
    EXPECT_TRUE(ui_test::shows_color(image, image.rect(), QColor(FG)));
    menu.hide();

    later.combo->showPopup();
    QApplication::processEvents();
    QAbstractItemView *list = later.combo->view();
    ASSERT_TRUE(list->isVisible());
    // Row 1 is sampled because row 0 is the current item and may be drawn highlighted.
    const QModelIndex unselected = list->model()->index(1, 0);
    const QRect row = list->visualRect(unselected);
    EXPECT_EQ(name_of(pixel(*list->viewport(), row.topLeft() + QPoint(1, 1))), ACCENT);
    later.combo->hidePopup();
}

TEST_F(ThemeTest, ReadOnlyListDrawsItsArrowInTheTextColour)
{
    LaterDialog later(theme);
    const QImage image = ui_test::rendered(*later.combo);
    // The rightmost 20 px hold the drop-down arrow.
    const QRect arrow_end(image.width() - 20, 0, 20, image.height());
    EXPECT_TRUE(ui_test::shows_color(image, arrow_end, QColor(FG)));
    later.combo->setEditable(true);
    EXPECT_EQ(name_of(pixel(*later.combo, { 2, 2 })), ACCENT)
        << "an editable list looks like a read-only one";
}

TEST_F(ThemeTest, ButtonLightensUnderThePointerAndDrawsNoFocusRing)
{
    LaterDialog later(theme);
    const QImage at_rest = ui_test::rendered(*later.button);

    // The pointer comes from elsewhere, as it would on screen.
    QTest::mouseMove(later.entry, later.entry->rect().center());
    QTest::mouseMove(later.button, later.button->rect().center());
    // The hover face is the accent lightened by 30: 0x40 + 30 = 0x5e, 0x50 + 30 = 0x6e, 0x60 + 30
    // = 0x7e.
    EXPECT_EQ(name_of(pixel(*later.button, { 2, 2 })), "#5e6e7e");
    QTest::mouseMove(later.entry, later.entry->rect().center());
    EXPECT_EQ(name_of(pixel(*later.button, { 2, 2 })), ACCENT);

    later.dialog.activateWindow();
    QApplication::processEvents();
    later.button->setFocus();
    ASSERT_TRUE(later.button->hasFocus());
    // A focused button must render exactly as it did at rest: no ring is drawn.
    EXPECT_EQ(ui_test::rendered(*later.button), at_rest);
}

TEST_F(ThemeTest, EntryDrawsItsInsertionCursorInTheTextColour)
{
    LaterDialog later(theme);
    later.entry->clear();
    later.dialog.activateWindow();
    QApplication::processEvents();
    later.entry->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(later.entry->hasFocus());

    // Empty, so the only thing drawn in the field is the cursor; Qt's own
    // would invert the field to #bfaf9f.
    const QImage image = ui_test::rendered(*later.entry);
    EXPECT_TRUE(ui_test::shows_color(image, image.rect(), QColor(FG)));
    EXPECT_FALSE(ui_test::shows_color(image, image.rect(), QColor("#bfaf9f")));

    later.entry->setReadOnly(true);
    // A read-only entry draws no cursor at all.
    EXPECT_FALSE(ui_test::shows_color(ui_test::rendered(*later.entry), image.rect(), QColor(FG)));
}

TEST_F(ThemeTest, FocusedEntryStaysQuietBetweenBlinks)
{
    LaterDialog later(theme);
    later.dialog.activateWindow();
    later.entry->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(later.entry->hasFocus());

    // An idle console must not repaint its entry over and over: each paint
    // would cost CPU on every turn of the event loop.
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    later.entry->installEventFilter(&counter);
    for (int turn = 0; turn < 50; ++turn)
        QApplication::processEvents();
    // Fifty turns of the loop may bring at most two paints.
    EXPECT_LE(counter.paints, 2);
}

TEST_F(ThemeTest, TheCaretStopsBlinkingShownWhenLeftAlone)
{
    auto *caret = ui_test::application().findChild<ui::TextCaret *>();
    ASSERT_NE(caret, nullptr);
    // A 20 ms flash time lets blinking stop within the wait; it is reset to 1000 at the end
    // because the caret outlives this test.
    caret->set_flash_time(20);
    LaterDialog later(theme);
    later.dialog.activateWindow();
    later.entry->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(caret->blinking());
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 0)
        << "the edits' own cursors do not blink behind it";

    EXPECT_TRUE(QTest::qWaitFor([&] { return !caret->blinking(); }, 5000));
    // A non-null bar means the caret stopped in its shown state.
    EXPECT_NE(caret->bar(), nullptr) << "it stops shown";

    // Typing wakes it again.
    QTest::keyClick(later.entry, Qt::Key_A);
    EXPECT_TRUE(caret->blinking());
    caret->set_flash_time(1000);
}

TEST(ThemeHover, UsesTheStoredAccentTextSoAnUnreadableOneHoversUnchanged)
{
    struct Case
    {
        const char *accent;
        const char *face;
        const char *hover;
    };
    // Hover lightens the stored accent text: text that is not a full "#rrggbb" comes back
    // unchanged, while the face shows Qt's reading of it or the #1a1a1a fallback.
    const Case cases[] = {
        { "red", "#ff0000", "#ff0000" }, // a name is no "#rrggbb": hover = accent
        { "#fff", "#ffffff", "#ffffff" },
        { "bogus", "#1a1a1a", "#1a1a1a" },
        { "#000000", "#000000", "#1e1e1e" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.accent);
        // The style is applied again for each case, before that case's dialog is built.
        ui::apply_flat_style(ui_test::application());
        LaterDialog later(ui::Theme("#000000", c.accent, "#ffffff"));
        EXPECT_EQ(name_of(pixel(*later.button, { 2, 2 })), c.face);
        QTest::mouseMove(later.entry, later.entry->rect().center());
        QTest::mouseMove(later.button, later.button->rect().center());
        EXPECT_EQ(name_of(pixel(*later.button, { 2, 2 })), c.hover);
    }
}

} // namespace
