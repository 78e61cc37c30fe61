/*
 * Tests how fader labels, accessible names and trough colours are derived from loaded profile JSON
 * values. Most cases set names, fonts or colours on the Console before build() and then read back
 * the label text and font, the fader's accessibility data or its trough colour; show_fader_name
 * and trough_display_color are also called directly. The cases spell out the fallbacks: the
 * 1-based fader number for an empty name, 12 points for a size that is not a usable whole number,
 * and the accent and then #1a1a1a for a colour Qt cannot read.
 */
#include "console_fixture.h"
#include "fader.h"
#include "profile_display.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

using storage::Json;
using ui_test::Console;
using ui_test::name_of;

// One fader per case: profile values as loaded, and what its label shows.
TEST(FaderLabels, ShowNamesAndSizesAsLoadedWithFallbacksForDisplayOnly)
{
    struct Case
    {
        const char *what;
        Json name;
        Json font;
        const char *text;
        int points;
    };
    // Sizes: a whole number, even as 14.0 or as a digits-only text such as "007", is used; 12.5,
    // 0, negatives, 100000, true, "14.0", " 16" and "abc" give 12. Names that are not strings show
    // their JSON text.
    const Case cases[] = {
        { "a name", "Dimmer", 14, "Dimmer", 14 },
        { "empty name shows the number", "", "16", "2", 16 },
        { "blank name shown as is", "   ", 0, "   ", 12 },
        { "number name shows its JSON text", 42, 12.5, "42", 12 },
        { "fader with index 4", "", 14.0, "5", 14 },
        { "null name", nullptr, "abc", "null", 12 },
        { "object name", Json::object({ { "a", 1 } }), true, "{\"a\":1}", 12 },
        { "sized by text that is no whole number", "Wash", "14.0", "Wash", 12 },
        { "negative size", "Haze", -3, "Haze", 12 },
        { "absurd size", "Fog", 100000, "Fog", 12 },
        { "size text with a blank", "Spot", " 16", "Spot", 12 },
        { "non-ASCII name", "Gr\xc3\xbcn", "007", "Gr\xc3\xbcn", 7 },
    };
    Console console;
    // Case i goes to fader i, so its index decides the number shown for an empty name, e.g. index
    // 1 shows "2".
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        console.names[i] = cases[i].name;
        console.fonts[i] = cases[i].font;
    }
    console.build();

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        const QLabel *label = console.widgets.labels[i];
        EXPECT_EQ(label->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(label->font().pointSize(), c.points);
        // Only the point size changes; the family stays the application's.
        EXPECT_EQ(label->font().family(), QApplication::font().family());
        EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    }
}

TEST(FaderLabels, RenameAndResizeInPlaceForTheEditor)
{
    Console console;
    console.build();
    QLabel &label = *console.widgets.labels[9];
    ui::Fader &fader = *console.widgets.scales[9];

    // The size may arrive as a text ("20") or a number (12); index 9 gives the fallback "10" for
    // the empty name.
    ui::show_fader_name(label, fader, "Back", "20", 9);
    EXPECT_EQ(label.text(), "Back");
    EXPECT_EQ(label.font().pointSize(), 20);
    EXPECT_EQ(fader.accessibleName(), "Back");

    ui::show_fader_name(label, fader, "", 12, 9);
    EXPECT_EQ(label.text(), "10");
    EXPECT_EQ(label.font().pointSize(), 12);
}

TEST(FaderLabels, ScreenReadersHearTheLabelAndTheValue)
{
    Console console;
    console.names[2] = "Dimmer";
    console.names[3] = "  ";
    console.build();
    console.widgets.scales[2]->setValue(128);

    QAccessibleInterface *fader = QAccessible::queryAccessibleInterface(console.widgets.scales[2]);
    ASSERT_NE(fader, nullptr);
    EXPECT_EQ(fader->text(QAccessible::Name), "Dimmer");
    // The channel is the fader index plus one: fader 2 is DMX channel 3.
    EXPECT_EQ(fader->text(QAccessible::Description), "DMX channel 3");
    ASSERT_NE(fader->valueInterface(), nullptr);
    EXPECT_EQ(fader->valueInterface()->currentValue().toInt(), 128);

    // A blank label would leave the fader nameless: its number stands in.
    EXPECT_EQ(console.widgets.scales[3]->accessibleName(), "4");
    EXPECT_EQ(console.widgets.scales[0]->accessibleName(), "1");
}

TEST(TroughColors, ProfileColourElseAccentElseDefaultAccent)
{
    struct Case
    {
        const char *what;
        Json color;
        const char *accent;
        const char *shown;
    };
    // Order of fallback: the profile colour when Qt can read it, else the accent, else #1a1a1a.
    const Case cases[] = {
        { "usable colour", "#800000", "#405060", "#800000" },
        { "colour name", "red", "#405060", "#ff0000" },
        { "unreadable colour", "#80000", "#405060", "#405060" },
        { "not a text", 5, "#405060", "#405060" },
        { "unreadable accent too", "nope", "bogus", "#1a1a1a" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(name_of(ui::trough_display_color(c.color, c.accent)), c.shown);
    }

    Console console;
    console.colors[0] = "#800000";
    console.colors[1] = "nonsense";
    console.build();
    EXPECT_EQ(name_of(console.widgets.scales[0]->trough_color()), "#800000");
    // In the built console, an unreadable profile colour falls back to the fixture's accent.
    EXPECT_EQ(name_of(console.widgets.scales[1]->trough_color()), Console::ACCENT);
}

} // namespace
