/*
 * Draws a vertical level control, with its trough, knob and value text, in given colours, and
 * turns pointer input into moves on top of QAbstractSlider, which keeps the range, steps and keys.
 * Every value change from keys, drag or trough paging reaches sliderChange, which emits moved
 * unless show_value set the value from outside. An outside value that arrives during a drag is
 * held and replayed on release, unless the drag moves after it. A left press in the trough starts
 * QAbstractSlider's repeating page step, and _page_toward_pointer ends it once the knob covers the
 * pointer. The painter and the pointer handlers share the geometry from trough_rect and knob_rect.
 */
#include "fader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <utility>

namespace ui {

namespace {

// Space between the trough's edges and the knob.
constexpr int KNOB_INSET = 2;
// Space between the value text and the trough.
constexpr int TEXT_GAP = 4;

} // namespace

Fader::Fader(QWidget *parent) : QAbstractSlider(parent)
{
    setOrientation(Qt::Vertical);
    setRange(0, MAXIMUM);
    setSingleStep(1);
    setPageStep(PAGE_STEP);
    setFocusPolicy(Qt::StrongFocus);
    // Tracking lets mouseMoveEvent follow the pointer with no button down, so the knob can light
    // up on hover.
    setMouseTracking(true);
    // paintEvent fills the whole rect, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // It may narrow below its hint but never grows wider than it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
}

void Fader::set_colors(const QColor &background, const QColor &text)
{
    _background = background;
    _text = text;
    update();
}

void Fader::set_trough_color(const QColor &color)
{
    _trough = color;
    update();
}

void Fader::show_value(int value)
{
    // During a drag the value is only held, and a later call replaces an earlier one;
    // mouseReleaseEvent replays it.
    if (isSliderDown()) {
        _held_outside_value = value;
        return;
    }
    // The flag tells sliderChange that this change is not the operator's, so moved is not emitted.
    _showing_outside_value = true;
    setValue(value);
    _showing_outside_value = false;
}

void Fader::sliderChange(SliderChange change)
{
    QAbstractSlider::sliderChange(change);
    if (change != SliderValueChange || _showing_outside_value)
        return;
    // The operator's latest move wins over an update held during the drag.
    _held_outside_value.reset();
    // Each page step of a trough press passes through here, so the repeat can stop as soon as the
    // knob reaches the pointer.
    _page_toward_pointer();
    emit moved(value());
}

QRect Fader::trough_rect() const
{
    // The trough is centred, and an odd leftover pixel falls on the right: a width of 45 gives x
    // 12.
    return { (width() - TROUGH_WIDTH) / 2, 0, TROUGH_WIDTH, height() };
}

QRect Fader::knob_rect() const
{
    // Upside-down mapping puts the maximum at offset 0. At height 100 the travel is 66, so value 0
    // puts the knob's top at 68 and its bottom at 97.
    const int offset =
        QStyle::sliderPositionFromValue(minimum(), maximum(), sliderPosition(), _travel(), true);
    return { trough_rect().x() + KNOB_INSET, KNOB_INSET + offset, TROUGH_WIDTH - 2 * KNOB_INSET,
        KNOB_LENGTH };
}

QSize Fader::sizeHint() const
{
    // Room for the value on both sides keeps the trough in the middle.
    return { 2 * (_value_text_width() + TEXT_GAP) + TROUGH_WIDTH, 5 * KNOB_LENGTH };
}

QSize Fader::minimumSizeHint() const
{
    // This is the trough alone; at this width shows_value is false and no text is drawn.
    return { TROUGH_WIDTH, 2 * KNOB_LENGTH };
}

// With digits 7 px wide the text needs 21 px, so the trough must start at 25, a width of 70, which
// is exactly what sizeHint asks for.
bool Fader::shows_value() const
{
    // Measured on the widest value, so the text never comes and goes as it moves.
    return trough_rect().x() - TEXT_GAP >= _value_text_width();
}

void Fader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), _background);
    painter.fillRect(trough_rect(), _trough);
    const QRect knob = knob_rect();
    // At rest the knob is a gap in the trough in the background colour; under the pointer it takes
    // ACTIVE_COLOR.
    painter.fillRect(knob, _knob_hovered() ? ACTIVE_COLOR : _background);

    if (!shows_value())
        return;
    const int text_height = fontMetrics().height();
    // The text fills the space left of the trough, right-aligned and centred on the knob, and it
    // shows sliderPosition so it follows a drag.
    const QRect text(
        0, knob.center().y() - text_height / 2, trough_rect().x() - TEXT_GAP, text_height);
    painter.setPen(_text);
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, QString::number(sliderPosition()));
}

void Fader::mousePressEvent(QMouseEvent *event)
{
    const Qt::MouseButton button = event->button();
    // Right presses, and any press while a drag or paging is under way, are left to the parent.
    if ((button != Qt::LeftButton && button != Qt::MiddleButton) || _dragging || _paging_to_y) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint pos = event->position().toPoint();
    if (button == Qt::LeftButton && !knob_rect().contains(pos)) {
        // A stray click only moves the level one page, never to anywhere.
        _paging_to_y = pos.y();
        const SliderAction action =
            pos.y() < knob_rect().top() ? SliderPageStepAdd : SliderPageStepSub;
        triggerAction(action);
        setRepeatAction(action);
        // triggerAction ran sliderChange before the repeat was set, so the check runs again now to
        // stop at once if the first page already reached the pointer.
        _page_toward_pointer();
        return;
    }
    // A middle press anywhere, or a left press on the knob, starts a drag that lasts until that
    // same button is released.
    _dragging = true;
    _drag_button = button;
    setSliderDown(true);
    if (!knob_rect().contains(pos))
        setSliderPosition(_value_at(pos.y()));
    _drag_start_y = pos.y();
    _drag_start_value = sliderPosition();
}

void Fader::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (_dragging) {
        event->accept();
        // The max keeps the division defined when the fader is no taller than the knob.
        const int travel = std::max(1, _travel());
        const int moved = (_drag_start_y - pos.y()) * (maximum() - minimum());
        // Rounded to the nearest value, both up and down.
        const int steps = (2 * moved + (moved < 0 ? -travel : travel)) / (2 * travel);
        setSliderPosition(_drag_start_value + steps);
    } else if (_paging_to_y) {
        event->accept();
        // Only the target moves; _page_toward_pointer compares the knob against it on the next
        // page step.
        _paging_to_y = pos.y();
    }
    _track_pointer(pos);
}

void Fader::mouseReleaseEvent(QMouseEvent *event)
{
    if (_paging_to_y && event->button() == Qt::LeftButton) {
        event->accept();
        _paging_to_y.reset();
        setRepeatAction(SliderNoAction);
        return;
    }
    if (!_dragging || event->button() != _drag_button) {
        event->ignore();
        return;
    }
    event->accept();
    _dragging = false;
    _drag_button = Qt::NoButton;
    // The slider must be up before the held value is replayed, or show_value would hold it again;
    // exchange empties the held value first.
    setSliderDown(false);
    if (const auto held = std::exchange(_held_outside_value, std::nullopt))
        show_value(*held);
}

void Fader::leaveEvent(QEvent *event)
{
    // Forgetting the pointer returns the knob to its rest colour.
    _track_pointer(std::nullopt);
    QAbstractSlider::leaveEvent(event);
}

void Fader::_page_toward_pointer()
{
    // The paging stops once the knob has reached the pointer.
    if (!_paging_to_y)
        return;
    const QRect knob = knob_rect();
    const bool above = *_paging_to_y < knob.top();
    const bool below = *_paging_to_y > knob.bottom();
    const SliderAction repeating = repeatAction();
    // An upward repeat stops once the pointer is no longer above the knob, and a downward one once
    // it is no longer below.
    if ((repeating == SliderPageStepAdd && !above) || (repeating == SliderPageStepSub && !below))
        setRepeatAction(SliderNoAction);
}

void Fader::changeEvent(QEvent *event)
{
    // The size hints depend on the font's digit widths.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractSlider::changeEvent(event);
}

int Fader::_travel() const
{
    // This is zero when the widget is shorter than the knob plus its insets, which is 34 pixels.
    return std::max(0, height() - 2 * KNOB_INSET - KNOB_LENGTH);
}

int Fader::_value_at(int knob_centre_y) const
{
    // Offsets past either end give the top or the bottom value.
    return QStyle::sliderValueFromPosition(
        minimum(), maximum(), knob_centre_y - KNOB_INSET - KNOB_LENGTH / 2, _travel(), true);
}

int Fader::_value_text_width() const
{
    // The widest three-digit value, so the hint never follows the value.
    const QFontMetrics metrics = fontMetrics();
    // Digits can differ in width, so the widest one is taken; three of them fit MAXIMUM.
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
    return 3 * digit;
}

bool Fader::_knob_hovered() const
{
    return _pointer && knob_rect().contains(*_pointer);
}

void Fader::_track_pointer(std::optional<QPoint> pointer)
{
    const bool was_hovered = _knob_hovered();
    _pointer = pointer;
    // It repaints only when the knob's hover state flips, not on every move.
    if (_knob_hovered() != was_hovered)
        update();
}

} // namespace ui
