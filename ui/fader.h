#pragma once

#include <QAbstractSlider>
#include <QColor>
#include <QPoint>

#include <optional>

namespace ui {

// A vertical fader, 255 at the top and 0 at the bottom, that paints itself
// flat in colours it is given rather than in the theme's. Its current value
// stands beside the knob.
//
// Pointer, as Qt's own sliders: drag the knob; a left press in the trough
// pages toward the pointer, repeating while held until the knob reaches it;
// a middle press jumps there and drags on. Keys when focused: Up/Down step
// 1, Page Up/Page Down step PAGE_STEP, Home goes to the minimum (0), End to
// the maximum (255).
//
// Moving it repaints only the fader; its size hint never depends on the
// value, so a drag never relayouts the window. It asks for room for the
// value on both sides of the trough but, on a small screen, narrows down to
// the trough alone; the value is then left out rather than drawn cut off.
class Fader : public QAbstractSlider
{
    Q_OBJECT
public:
    static constexpr int MAXIMUM = 255;
    static constexpr int PAGE_STEP = 16;
    static constexpr int TROUGH_WIDTH = 20;
    static constexpr int KNOB_LENGTH = 30;
    static inline const QColor ACTIVE_COLOR { 0x60, 0x60, 0x60 };

    explicit Fader(QWidget *parent = nullptr);

    // `background` is also the knob's colour at rest; `text` colours the value.
    void set_colors(const QColor &background, const QColor &text);
    void set_trough_color(const QColor &color);
    QColor trough_color() const { return _trough; }

    QRect trough_rect() const;
    QRect knob_rect() const;
    // Whether the value beside the knob fits at the present width.
    bool shows_value() const;

    // An outside update (another surface, a restore). A fader being dragged
    // keeps following the pointer and takes the latest such value, unless
    // the drag moved after it, on release, so two surfaces never fight.
    void show_value(int value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The operator moved the fader (pointer, keys or wheel); show_value()
    // never emits it, so an observer can feed values back without a loop.
    void moved(int value);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int _travel() const;
    int _value_at(int knob_centre_y) const;
    int _value_text_width() const;
    bool _knob_hovered() const;
    void _track_pointer(std::optional<QPoint> pointer);
    void _page_toward_pointer();

    QColor _background { Qt::black };
    QColor _text { Qt::white };
    QColor _trough { 0x1a, 0x1a, 0x1a };
    // Last pointer position over the fader, to colour the knob under it.
    std::optional<QPoint> _pointer;
    bool _dragging = false;
    Qt::MouseButton _drag_button = Qt::NoButton;
    // Where a left press in the trough is, while its paging repeats.
    std::optional<int> _paging_to_y;
    bool _showing_outside_value = false;
    std::optional<int> _held_outside_value;
    // A drag moves the value by the pointer's travel from where it began,
    // so grabbing the knob anywhere never makes it jump.
    int _drag_start_y = 0;
    int _drag_start_value = 0;
};

} // namespace ui
