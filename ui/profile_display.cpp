/*
 * Turns profile values, kept as raw JSON, into what the fader labels and troughs show.
 * display_text and display_font_size reduce any JSON value to a string or a usable point size.
 * label_font, fader_label_text and trough_display_color build on those two, and show_fader_name
 * and show_trough_color put the results on a label and a Fader.
 */
#include "profile_display.h"

#include "fader.h"
#include "theme.h"

#include <QGuiApplication>
#include <QLabel>

#include <cmath>

namespace ui {

QString display_text(const storage::Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    // Indent -1 gives compact one-line text. The replace handler puts a replacement character in
    // place of invalid UTF-8 instead of throwing.
    return QString::fromStdString(
        value.dump(-1, ' ', false, storage::Json::error_handler_t::replace));
}

int display_font_size(const storage::Json &font_size)
{
    auto usable = [](auto points) { return points >= 1 && points <= LARGEST_FONT_SIZE; };
    // Unsigned is tested first because an unsigned JSON number also counts as an integer; read as
    // int64, a value above 2^63 would wrap.
    if (font_size.is_number_unsigned()) {
        const auto points = font_size.get<std::uint64_t>();
        return usable(points) ? int(points) : FALLBACK_FONT_SIZE;
    }
    if (font_size.is_number_integer()) {
        const auto points = font_size.get<std::int64_t>();
        return usable(points) ? int(points) : FALLBACK_FONT_SIZE;
    }
    if (font_size.is_number_float()) {
        const double points = font_size.get<double>();
        // 14.0 passes the floor test and 12.5 fails it. NaN fails the range comparisons in usable.
        return usable(points) && std::floor(points) == points ? int(points) : FALLBACK_FONT_SIZE;
    }
    if (font_size.is_string()) {
        const auto &text = font_size.get_ref<const std::string &>();
        if (text.empty())
            return FALLBACK_FONT_SIZE;
        int points = 0;
        for (const char c : text) {
            if (c < '0' || c > '9')
                return FALLBACK_FONT_SIZE;
            points = points * 10 + (c - '0');
            // Checking after each digit stops long texts before int can overflow: "123456" gives
            // up at 1234.
            if (points > LARGEST_FONT_SIZE)
                return FALLBACK_FONT_SIZE;
        }
        // Only zero can reach here out of range, as in "0" or "000", which falls back.
        return usable(points) ? points : FALLBACK_FONT_SIZE;
    }
    return FALLBACK_FONT_SIZE;
}

QFont label_font(const storage::Json &font_size)
{
    QFont font = QGuiApplication::font();
    font.setPointSize(display_font_size(font_size));
    return font;
}

QString fader_label_text(const storage::Json &name, int idx)
{
    // Only the empty string gets the number, so idx 0 shows "1".
    if (name.is_string() && name.get_ref<const std::string &>().empty())
        return QString::number(idx + 1);
    return display_text(name);
}

QColor trough_display_color(const storage::Json &color, const QString &accent)
{
    // The inner call resolves the accent, falling back to the default accent. That result is the
    // fallback for the trough colour itself.
    return display_color(
        display_text(color), display_color(accent, QColor::fromString(DEFAULT_ACCENT)));
}

void show_fader_name(
    QLabel &label, Fader &fader, const storage::Json &name, const storage::Json &font_size, int idx)
{
    const QString text = fader_label_text(name, idx);
    label.setText(text);
    label.setFont(label_font(font_size));
    // A blank label would leave the fader nameless to a screen reader.
    fader.setAccessibleName(text.trimmed().isEmpty() ? QString::number(idx + 1) : text);
}

void show_trough_color(Fader &fader, const storage::Json &color, const QString &accent)
{
    fader.set_trough_color(trough_display_color(color, accent));
}

} // namespace ui
