#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;
class QStyle;
class QWidget;

namespace ui {

// Shown for a stored theme colour that Qt cannot read. The stored text
// itself is never replaced.
inline constexpr char DEFAULT_BACKGROUND[] = "#000000";
inline constexpr char DEFAULT_ACCENT[] = "#1a1a1a";
inline constexpr char DEFAULT_TEXT[] = "#ffffff";
// Button hover colour: the accent lightened by this much.
constexpr int HOVER_LIGHTEN = 30;
// Room beside a button's text. Buttons with the property BAR_BUTTON set to
// true are given none by the style sheet and keep it in their size hint
// instead, so they can give it up on a small screen.
constexpr int BUTTON_SIDE_PADDING = 12;
inline constexpr char BAR_BUTTON[] = "bar_button";

// The three theme colours as they are drawn.
struct ThemeColors
{
    QColor bg;
    QColor accent;
    QColor fg;
};

// `text` as a colour, or `fallback` when Qt cannot read it.
QColor display_color(const QString &text, const QColor &fallback);

// The stored colour texts as drawn, each falling back to its default.
ThemeColors theme_colors(const QString &bg, const QString &accent, const QString &fg);

// The flat three-colour look of the program's own windows. It is given to a
// window's contents, never to the application or to a window: a style sheet
// reaches every widget below the one holding it, windows parented to it
// included, and the standard dialogs (file selection, colour chooser,
// message boxes) are parented to the main window and keep the platform's
// look. Plain widgets (PlainFrame, PlainLabel, Fader) colour themselves.
class Theme
{
public:
    // The colours as stored; one Qt cannot read shows as its default.
    Theme(const QString &bg, const QString &accent, const QString &fg);

    const ThemeColors &colors() const { return _colors; }
    // Themes `contents` and everything inside it, also widgets added later
    // and the pop-ups they open (lists, context menus).
    void apply_to(QWidget &contents) const;

private:
    ThemeColors _colors;
    QPalette _palette;
    QString _style_sheet;
};

// Switches the application to the flat style, whose colours all come from
// palettes and style sheets, and installs a TextCaret on `app`. Returns the
// style (owned by `app`). The colours come from Theme.
QStyle *apply_flat_style(QApplication &app);

// "#rrggbb" with `amount` added to each component (capped at 255); any text
// it cannot read comes back unchanged.
QString lighten_color(const QString &hex_color, int amount);

} // namespace ui
