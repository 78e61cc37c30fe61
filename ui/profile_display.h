#pragma once

#include "json_text.h"
#include "profile_file.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;

namespace ui {

class Fader;

// How profile values are shown. The profile keeps them exactly as loaded;
// whatever Qt cannot use is shown in a fallback form here and nowhere else.

// Shown for a font size that is not a positive whole number (or is absurdly
// large, so a typo cannot blow the window up).
constexpr int FALLBACK_FONT_SIZE = storage::DEFAULT_FONT_SIZE;
constexpr int LARGEST_FONT_SIZE = 1000;

// A JSON string as it is; anything else as its JSON text (5, 14.0, null).
QString display_text(const storage::Json &value);

// A positive whole number of points: a JSON number (14, 14.0) or a text of
// decimal digits ("16"). Anything else ("abc", "14.0", 0, 12.5, -3, true)
// gives FALLBACK_FONT_SIZE.
int display_font_size(const storage::Json &font_size);

// The application's default font family at display_font_size(font_size).
QFont label_font(const storage::Json &font_size);

// The name, or the fader's 1-based number when the name is empty. A name of
// blanks is not empty and shows as it is.
QString fader_label_text(const storage::Json &name, int idx);

// The trough colour, else the accent, else the default accent.
QColor trough_display_color(const storage::Json &color, const QString &accent);

// Shows a profile name and font size on fader `idx`'s label, and gives the
// fader the same name for screen readers.
void show_fader_name(QLabel &label, Fader &fader, const storage::Json &name,
    const storage::Json &font_size, int idx);

void show_trough_color(Fader &fader, const storage::Json &color, const QString &accent);

} // namespace ui
