#pragma once

#include <QColor>
#include <QString>

class QApplication;
class QStyle;

namespace ui {

// Shown for a stored theme colour that Qt cannot read. The stored text
// itself is never replaced.
inline constexpr char DEFAULT_BACKGROUND[] = "#000000";
inline constexpr char DEFAULT_ACCENT[] = "#1a1a1a";
inline constexpr char DEFAULT_TEXT[] = "#ffffff";
// Button hover colour: the accent lightened by this much.
constexpr int HOVER_LIGHTEN = 30;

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

// Applies the flat three-colour look to the whole application, including
// windows created later, and installs a TextCaret on `app`. Returns the
// style it installed (owned by `app`). Plain widgets (PlainFrame,
// PlainLabel, Fader) are left to colour themselves.
QStyle *apply_theme(QApplication &app, const QString &bg, const QString &accent, const QString &fg);

// "#rrggbb" with `amount` added to each component (capped at 255); any text
// it cannot read comes back unchanged.
QString lighten_color(const QString &hex_color, int amount);

} // namespace ui
