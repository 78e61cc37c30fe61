#include "theme.h"

#include "text_caret.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QStyleOption>

#include <algorithm>

namespace ui {

namespace {

// Framed line edits get their insertion cursor from TextCaret. QLineEdit
// asks while painting, with its frame option and no widget. Frameless ones
// (inside drop-down lists and spin boxes) keep Qt's own.
bool draws_own_caret(const QStyleOption *option, const QWidget *widget)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->hasFrame();
    auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    return !widget && frame && frame->lineWidth > 0;
}

// Fusion, whose colours all come from the palette and the style sheet.
class ConsoleStyle : public QProxyStyle
{
public:
    ConsoleStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) { }

    int pixelMetric(
        PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_TextCursorWidth && draws_own_caret(option, widget))
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QString css(const QColor &color)
{
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

QColor blend(const QColor &from, const QColor &to, double share)
{
    auto mix = [share](int a, int b) { return int(a + (b - a) * share + 0.5); };
    return QColor(
        mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

int hex_digit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QPalette theme_palette(const ThemeColors &colors, const QPalette &standard)
{
    QPalette palette(colors.accent, colors.bg);
    palette.setColor(QPalette::WindowText, colors.fg);
    palette.setColor(QPalette::Text, colors.fg);
    palette.setColor(QPalette::ButtonText, colors.fg);
    palette.setColor(QPalette::Base, colors.accent);
    palette.setColor(QPalette::AlternateBase, colors.accent);
    palette.setColor(QPalette::ToolTipBase, colors.accent);
    palette.setColor(QPalette::ToolTipText, colors.fg);
    QColor placeholder = colors.fg;
    placeholder.setAlpha(128);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    palette.setColor(QPalette::Highlight, standard.color(QPalette::Highlight));
    palette.setColor(QPalette::HighlightedText, standard.color(QPalette::HighlightedText));
    return palette;
}

// Rules in the order of the kinds they style, the general ones first. Frames
// and labels are matched by exact class (".QFrame"), so PlainFrame and
// PlainLabel, which colour themselves, stay untouched. The drop-down arrow
// is the top border of an empty box, mitred into a triangle by side borders
// in the field colour: a flat arrow in the text colour without an image.
QString theme_style_sheet(const ThemeColors &colors, const QColor &hover)
{
    const QString border = css(blend(colors.accent, colors.fg, 0.25));
    const QString thumb = css(blend(colors.accent, colors.fg, 0.35));
    const QString bg = css(colors.bg);
    const QString accent = css(colors.accent);
    const QString fg = css(colors.fg);
    return QStringLiteral(R"(
.QFrame { background-color: %1; }
.QLabel { background-color: %1; color: %3; }
QPushButton { background-color: %2; color: %3; border: 1px solid %4; padding: 4px %7px; }
QPushButton[%8="true"] { padding: 4px 0; }
QPushButton:hover { background-color: %6; }
QPushButton:checked { background-color: %6; border-color: %3; }
QPushButton:focus { outline: none; }
QLineEdit { background-color: %2; color: %3; border: 1px solid %4; padding: 3px 4px; }
QComboBox { background-color: %2; color: %3; border: 1px solid %4; padding: 3px 4px; }
QComboBox::drop-down { border: none; background: transparent; width: 18px; }
QComboBox::down-arrow { width: 0; height: 0; border-top: 5px solid %3;
    border-left: 5px solid %2; border-right: 5px solid %2; }
QScrollBar:vertical { background: %2; width: 14px; margin: 0; border: none; }
QScrollBar:horizontal { background: %2; height: 14px; margin: 0; border: none; }
QScrollBar::handle { background: %5; border: none; }
QScrollBar::handle:vertical { min-height: 24px; margin: 2px 3px; }
QScrollBar::handle:horizontal { min-width: 24px; margin: 3px 2px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QAbstractItemView { background-color: %2; color: %3; }
QHeaderView::section { background-color: %1; color: %3; border: none;
    border-bottom: 1px solid %4; padding: 2px 4px; }
QMenu { background-color: %2; color: %3; border: 1px solid %4; }
)")
        .arg(bg, accent, fg, border, thumb, css(hover), QString::number(BUTTON_SIDE_PADDING),
            QLatin1String(BAR_BUTTON));
}

} // namespace

QColor display_color(const QString &text, const QColor &fallback)
{
    const QColor color = QColor::fromString(text);
    return color.isValid() ? color : fallback;
}

ThemeColors theme_colors(const QString &bg, const QString &accent, const QString &fg)
{
    return {
        display_color(bg, QColor::fromString(DEFAULT_BACKGROUND)),
        display_color(accent, QColor::fromString(DEFAULT_ACCENT)),
        display_color(fg, QColor::fromString(DEFAULT_TEXT)),
    };
}

Theme::Theme(const QString &bg, const QString &accent, const QString &fg)
    : _colors(theme_colors(bg, accent, fg))
{
    // Computed from the stored text, so an accent Qt reads but this cannot
    // (a name such as "red") hovers in its own colour.
    const QColor hover = display_color(lighten_color(accent, HOVER_LIGHTEN), _colors.accent);
    _palette = theme_palette(_colors, QApplication::palette());
    _style_sheet = theme_style_sheet(_colors, hover);
}

void Theme::apply_to(QWidget &contents) const
{
    contents.setPalette(_palette);
    contents.setStyleSheet(_style_sheet);
}

QStyle *apply_flat_style(QApplication &app)
{
    QStyle *style = new ConsoleStyle;
    QApplication::setStyle(style);

    const QString caret_name = QStringLiteral("text_caret_painter");
    if (!app.findChild<TextCaret *>(caret_name, Qt::FindDirectChildrenOnly)) {
        // Line edits would otherwise blink their own, invisible cursor for
        // the whole run, waking the event loop twice a second; the caret
        // blinks instead, at the platform's rate, and knows when to stop.
        QStyleHints *hints = QGuiApplication::styleHints();
        auto *caret = new TextCaret(hints->cursorFlashTime(), &app);
        hints->setCursorFlashTime(0);
        caret->setObjectName(caret_name);
        app.installEventFilter(caret);
    }
    return style;
}

QString lighten_color(const QString &hex_color, int amount)
{
    QString lightened = QStringLiteral("#");
    for (qsizetype start = 1; start <= 5; start += 2) {
        // A pair cut short by the end of the text keeps what is there.
        const qsizetype length = std::clamp<qsizetype>(hex_color.size() - start, 0, 2);
        if (length == 0)
            return hex_color;
        long long component = 0;
        for (const QChar c : QStringView(hex_color).sliced(start, length)) {
            const int digit = hex_digit(c);
            if (digit < 0)
                return hex_color;
            component = component * 16 + digit;
        }
        component = std::min(component + amount, 255LL);
        lightened += QStringLiteral("%1").arg(component, 2, 16, QLatin1Char('0'));
    }
    return lightened;
}

} // namespace ui
