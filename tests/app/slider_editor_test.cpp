/*
 * Checks the Edit Sliders dialog: how it opens, what its rows show, and what Save, Cancel,
 * closing, keys and the mouse wheel do. SetUp seeds a profile with awkward names and sizes. The
 * files and faders helpers snapshot the disk and the screen, so a test can prove that nothing
 * changed. Only Save carries edits into the profile, the fader labels and both files; Cancel and
 * the close request drop them. Wheel turns over the rows, a size drop-down or the main window
 * scroll the list by whole notches, carrying part turns over, until the dialog closes.
 */
#include "editor_fixture.h"
#include "fader.h"
#include "main_window.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>
#include <vector>

using namespace std::chrono_literals;
using test_support::ShownRow;
using test_support::slurp;

namespace {

class SliderEditorTest : public test_support::EditorTest
{
protected:
    // Names with blanks at their ends and sizes the drop-down does not offer.
    void SetUp() override
    {
        storage::Profile profile = numbered_profile();
        profile.names[0] = "  Key  ";
        // Blanks only: saved as an empty name, so the label shows the slider number.
        profile.names[1] = "   ";
        profile.fonts[0] = 17;
        // A decimal size: shown as "14.0" and saved as 12.
        profile.fonts[1] = 14.0;
        // A size stored as text: shown as "16" and saved as the number 16.
        profile.fonts[2] = "16";
        seed_profile(profile);
        start();
    }

    // The raw text of both files, compared whole so any write shows up.
    struct Files
    {
        std::string settings;
        std::string profile;
        bool operator==(const Files &) const = default;
    };
    Files files() const { return { slurp(paths.SETTINGS_FILE), slurp(paths.PROFILE_FILE) }; }

    struct Faders
    {
        std::vector<QString> labels;
        std::vector<int> sizes;
        std::vector<QColor> troughs;
        bool operator==(const Faders &) const = default;
    };
    // Label text, point size and trough colour of all 16 faders: what the user sees of the
    // profile.
    Faders faders() const
    {
        Faders shown;
        for (int i = 0; i < 16; ++i) {
            shown.labels.push_back(label(i)->text());
            shown.sizes.push_back(label(i)->font().pointSize());
            shown.troughs.push_back(scale(i)->trough_color());
        }
        return shown;
    }

    // One edit of each kind: a name, a size picked from the list and a colour from a queued
    // answer.
    void edit_every_kind_of_value()
    {
        app->editor()->name_entry(0)->setText("Changed");
        app->editor()->font_combo(2)->setCurrentIndex(app->editor()->font_combo(2)->findText("40"));
        dialogs.color_answers.push_back(QStringLiteral("#abcdef"));
        app->pick_color(5);
    }
};

} // namespace

// The editor is application modal, with the main window as its transient parent, yet opening it
// returns at once, so the stream keeps sending.
TEST_F(SliderEditorTest, OpensModalForInputOnlyAndTheStreamGoesOn)
{
    app->window()->show();
    ui::SliderEditorDialog &dialog = open_editor();

    EXPECT_EQ(dialog.windowTitle(), "Edit Sliders");
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
    EXPECT_EQ(dialog.parentWidget(), app->window());
    ASSERT_TRUE(dialog.windowHandle());
    EXPECT_EQ(dialog.windowHandle()->transientParent(), app->window()->windowHandle());

    // open_edit_sliders has returned with the editor on screen: the packets
    // still go out.
    start_stream();
    EXPECT_TRUE(receiver.receive(2s));
    // Each tick gives one more packet while the dialog stays open.
    clock.tick();
    EXPECT_TRUE(receiver.receive(2s));
    EXPECT_TRUE(dialog.isVisible());
}

// The rows show values as loaded: names with their blanks, 14.0 and "16" as text, and row numbers
// as "k -".
TEST_F(SliderEditorTest, ShowsTheRowsAsLoaded)
{
    const ui::SliderEditorDialog &dialog = open_editor();
    ASSERT_EQ(app->editor(), &dialog);
    ASSERT_EQ(app->edited_colors().size(), 16u);

    const std::vector<ShownRow> shown = rows();
    // 17 is not one of the drop-down's sizes, yet it is shown.
    EXPECT_EQ(shown[0], (ShownRow { "  Key  ", "17", "#000000" }));
    EXPECT_EQ(shown[1], (ShownRow { "   ", "14.0", "#000001" }));
    EXPECT_EQ(shown[2], (ShownRow { "n3", "16", "#000002" }));
    EXPECT_EQ(shown[15], (ShownRow { "n16", "12", "#00000f" }));
    for (int i = 0; i < 16; ++i) {
        auto *number = app->editor()->name_entry(i)->parentWidget()->findChild<QLabel *>();
        ASSERT_TRUE(number);
        EXPECT_EQ(number->text(), QString::number(i + 1) + " -");
    }

    QComboBox *sizes = app->editor()->font_combo(0);
    QStringList choices;
    for (int i = 0; i < sizes->count(); ++i)
        choices << sizes->itemText(i);
    EXPECT_EQ(choices,
        QStringList({ "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "18", "20",
            "22", "24", "26", "28", "32", "36", "40", "48", "56", "64", "72" }));
    QTest::keyClicks(sizes->lineEdit(), "99");
    EXPECT_EQ(sizes->currentText(), "17") << "sizes can only be picked, not typed";
}

TEST_F(SliderEditorTest, OpeningSizeFollowsTheRuleAndTheListScrollsWithinItsRows)
{
    ui::SliderEditorDialog &dialog = open_editor();
    const QSize required = dialog.sizeHint();
    // The width is at least 550 and the height at most 750, measured against the size hint.
    EXPECT_EQ(dialog.width(), std::max(required.width(), 550));
    EXPECT_EQ(dialog.height(), std::min(required.height(), 750));

    QScrollArea *list = dialog.list_view();
    EXPECT_EQ(list->viewport()->height(), 265);
    QWidget *rows_frame = list->widget();
    EXPECT_EQ(rows_frame->size(), rows_frame->sizeHint()) << "the rows keep their natural size";
    EXPECT_LT(rows_frame->width(), list->viewport()->width());
    EXPECT_EQ(list->verticalScrollBar()->maximum(), rows_frame->height() - 265)
        << "scrolls from the first row to the last and no further";

    auto x_of = [&](const char *name) {
        return dialog.findChild<QPushButton *>(name)->mapTo(&dialog, QPoint()).x();
    };
    EXPECT_LT(x_of("export_button"), x_of("import_button"));
    EXPECT_LT(x_of("import_button"), x_of("cancel_button"));
    EXPECT_LT(x_of("cancel_button"), x_of("save_button"));
}

// The colour dialog starts from the row's colour and names the slider counting from 1.
TEST_F(SliderEditorTest, SaveAppliesTheRowsToTheFadersAndWritesBothFiles)
{
    open_editor();
    dialogs.color_answers.push_back(QStringLiteral("#123456"));
    app->pick_color(3);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, "Pick color for slider 4");
    EXPECT_EQ(dialogs.asked[0].detail, "#000003") << "starts from the row's colour";
    EXPECT_EQ(dialogs.asked[0].parent, app->window());

    // With the settings file removed, Save must create it again.
    std::filesystem::remove(paths.SETTINGS_FILE);
    press("save_button");

    EXPECT_FALSE(editor());
    EXPECT_TRUE(app->edited_colors().empty()) << "no list points into a deleted dialog";
    EXPECT_TRUE(std::filesystem::exists(paths.SETTINGS_FILE));

    // Saved values: names trimmed, the decimal size as 12 and the text size as the number 16.
    storage::Profile expected = numbered_profile();
    expected.names[0] = "Key";
    expected.names[1] = "";
    expected.fonts[0] = 17;
    expected.fonts[1] = 12;
    expected.fonts[2] = 16;
    expected.colors[3] = "#123456";
    EXPECT_EQ(app->faders().profile().names, expected.names);
    EXPECT_EQ(app->faders().profile().fonts, expected.fonts);
    EXPECT_EQ(app->faders().profile().colors, expected.colors);
    EXPECT_EQ(
        slurp(paths.PROFILE_FILE), storage::dump_indented(storage::profile_to_json(expected)));

    const Faders shown = faders();
    EXPECT_EQ(shown.labels[0], "Key");
    EXPECT_EQ(shown.labels[1], "2") << "a name of blanks is saved empty and shows the number";
    EXPECT_EQ(shown.labels[2], "n3");
    EXPECT_EQ(shown.sizes[0], 17);
    EXPECT_EQ(shown.sizes[1], 12);
    EXPECT_EQ(shown.sizes[2], 16);
    EXPECT_EQ(shown.troughs[3], QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(shown.troughs[4], QColor(0, 0, 4));
    EXPECT_TRUE(dialogs.errors().empty());
}

// Each text goes into a different row's size box. Save keeps a whole number after blanks and an
// optional sign, and reads leading zeros away, so "007" gives 7 and "\t20\n" gives 20. "0x10", "1
// 2", "12.5", "+" and empty all become 12.
TEST_F(SliderEditorTest, SizeTextIsAWholeNumberOrTwelve)
{
    const std::vector<std::pair<QString, storage::Json>> cases = {
        { "17", 17 },
        { " +18 ", 18 },
        { "-3", -3 },
        { "007", 7 },
        { "14.0", 12 },
        { "12.5", 12 },
        { "abc", 12 },
        { "", 12 },
        { "1 2", 12 },
        { "+", 12 },
        { "0x10", 12 },
        { "\t20\n", 20 },
    };
    open_editor();
    for (std::size_t i = 0; i < cases.size(); ++i)
        ui::SliderEditorDialog::show_font_size(
            app->editor()->font_combo(static_cast<int>(i)), cases[i].first);
    press("save_button");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first.toStdString());
        EXPECT_EQ(app->faders().profile().fonts[i], cases[i].second);
    }
    EXPECT_EQ(label(2)->font().pointSize(), 12) << "-3 is kept but shown at 12";
}

// Both ways out leave the profile, the faders and the files untouched, and the next opening starts
// from the profile.
TEST_F(SliderEditorTest, CancelAndTheCloseRequestDiscardEveryEdit)
{
    const Files files_before = files();
    const Faders faders_before = faders();
    const auto names_before = app->faders().profile().names;
    const auto fonts_before = app->faders().profile().fonts;
    const auto colors_before = app->faders().profile().colors;
    // The rows a fresh editor shows, read once before any edit.
    const std::vector<ShownRow> rows_before = [&] {
        open_editor();
        auto shown = rows();
        press("cancel_button");
        return shown;
    }();

    const std::vector<std::pair<const char *, std::function<void(ui::SliderEditorDialog &)>>>
        ways = {
            { "Cancel",
                [](ui::SliderEditorDialog &dialog) {
                    dialog.findChild<QPushButton *>("cancel_button")->click();
                } },
            { "close request", [](ui::SliderEditorDialog &dialog) { dialog.close(); } },
        };
    for (const auto &[way, discard] : ways) {
        SCOPED_TRACE(way);
        ui::SliderEditorDialog &dialog = open_editor();
        edit_every_kind_of_value();
        discard(dialog);
        EXPECT_FALSE(editor());
        EXPECT_EQ(app->faders().profile().names, names_before);
        EXPECT_EQ(app->faders().profile().fonts, fonts_before);
        EXPECT_EQ(app->faders().profile().colors, colors_before);
        EXPECT_EQ(faders(), faders_before);
        EXPECT_EQ(files(), files_before);

        // Reopened before Qt deleted the old one, which must not take the
        // new editor's rows with it.
        open_editor();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(rows(), rows_before) << "the next opening starts from the profile";
        press("cancel_button");
    }
}

// Return in a name, Enter and Escape on the dialog, and Return on either button all leave the
// dialog open and unsaved.
TEST_F(SliderEditorTest, NeitherEscapeNorEnterClosesOrSaves)
{
    const Files files_before = files();
    ui::SliderEditorDialog &dialog = open_editor();
    app->editor()->name_entry(0)->setText("Typed");
    QTest::keyClick(app->editor()->name_entry(0), Qt::Key_Return);
    QTest::keyClick(app->editor()->name_entry(0), Qt::Key_Escape);
    QTest::keyClick(&dialog, Qt::Key_Enter);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    for (const char *button : { "save_button", "cancel_button" })
        QTest::keyClick(dialog.findChild<QPushButton *>(button), Qt::Key_Return);
    // Deferred deletes are flushed so that a dialog closed by a key would already be gone at the
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(editor(), &dialog);
    EXPECT_EQ(app->faders().profile().names[0], "  Key  ");
    EXPECT_EQ(files(), files_before);
}

// A nullopt answer cancels the colour chooser, and the row keeps its colour.
TEST_F(SliderEditorTest, CancelledColourChooserChangesNothing)
{
    open_editor();
    const auto before = rows();
    dialogs.color_answers.push_back(std::nullopt);
    app->pick_color(15);
    EXPECT_EQ(dialogs.asked.back().title, "Pick color for slider 16");
    EXPECT_EQ(rows(), before);
}

TEST_F(SliderEditorTest, WheelScrollsWholeNotchesAndKeepsTheRestForTheNextTurn)
{
    // Run in order: each turn's rest carries into the next one.
    const struct
    {
        // Wheel angle deltas in Qt's units, 120 per notch; positive turns scroll up, so units_down
        // is negative.
        std::vector<int> deltas;
        int units_down;
    } cases[] = {
        { { 120 }, -1 },
        { { -120 }, 1 },
        { { 240 }, -2 },
        { { 360 }, -3 },
        { { 60 }, 0 },
        { { 60 }, -1 }, // with the 60 before
        { { -60 }, 0 },
        { { -60 }, 1 },
        { { 150 }, -1 }, // 30 left over
        { { 90 }, -1 },
        { { -150 }, 1 }, // -30 left over
        { { 30 }, 0 },
        // A touchpad: fifteen small steps make one notch.
        { std::vector<int>(15, -8), 1 },
        { std::vector<int>(14, 8), 0 },
        { { 8 }, -1 },
    };
    ui::SliderEditorDialog &dialog = open_editor();
    QScrollBar *bar = dialog.list_view()->verticalScrollBar();
    // One unit is a tenth of the viewport height, by integer division; with a viewport of 265 it
    // is 26.
    const int unit = dialog.list_view()->viewport()->height() / 10;
    const int middle = bar->maximum() / 2;
    ASSERT_GE(middle, 3 * unit) << "rows tall enough to scroll 3 units either way";
    ASSERT_GE(bar->maximum() - middle, 3 * unit);

    int turn = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(turn++);
        // Reset to the middle each turn so there is room both ways; the carried rest is kept by
        // the dialog, not by the bar.
        bar->setValue(middle);
        for (int delta : c.deltas)
            wheel(app->editor()->name_entry(0), delta);
        EXPECT_EQ(bar->value(), middle + c.units_down * unit);
    }
}

// Scrolling stops at 0 and at the maximum, however many notches are turned.
TEST_F(SliderEditorTest, WheelStopsAtTheFirstAndLastRow)
{
    ui::SliderEditorDialog &dialog = open_editor();
    QScrollBar *bar = dialog.list_view()->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    wheel(app->editor()->name_entry(0), 120);
    EXPECT_EQ(bar->value(), 0);

    for (int turn = 0; turn < 20; ++turn)
        wheel(app->editor()->name_entry(0), -120);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GT(bar->maximum(), 0);
    wheel(app->editor()->name_entry(0), -120);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// Turns over the drop-down or its line edit scroll the list instead of changing the size, so two
// notches make 2 units; one more over the main window makes a third.
TEST_F(SliderEditorTest, WheelOverTheSizeDropDownOrTheMainWindowScrollsTheList)
{
    ui::SliderEditorDialog &dialog = open_editor();
    QScrollBar *bar = dialog.list_view()->verticalScrollBar();
    QComboBox *sizes = app->editor()->font_combo(3);
    const int unit = dialog.list_view()->viewport()->height() / 10;

    wheel(sizes, -120);
    wheel(sizes->lineEdit(), -120);
    EXPECT_EQ(sizes->currentText(), "12");
    EXPECT_EQ(sizes->currentIndex(), sizes->findText("12"));
    EXPECT_EQ(bar->value(), 2 * unit);

    wheel(app->window(), -120);
    EXPECT_EQ(bar->value(), 3 * unit);
}

// After Cancel, the dialog exists until deferred deletion but no longer takes wheel turns. Once it
// is deleted, a wheel turn on an unrelated combo box changes its index as usual.
TEST_F(SliderEditorTest, NoWheelHandlingOnceTheEditorIsClosed)
{
    ui::SliderEditorDialog &dialog = open_editor();
    QPointer<QScrollBar> bar = dialog.list_view()->verticalScrollBar();
    dialog.findChild<QPushButton *>("cancel_button")->click();
    // Still alive until the event loop deletes it, and already deaf.
    ASSERT_TRUE(bar);
    wheel(app->window(), -120);
    EXPECT_EQ(bar->value(), 0);

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QComboBox elsewhere;
    elsewhere.addItems({ "a", "b", "c" });
    elsewhere.setCurrentIndex(1);
    // A turn of -120 moves the combo box one item on, from index 1 to 2.
    wheel(&elsewhere, -120);
    EXPECT_EQ(elsewhere.currentIndex(), 2) << "wheel turns reach other widgets again";
}
