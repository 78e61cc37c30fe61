#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <string>

namespace ui_test {

inline QApplication &application()
{
    return *static_cast<QApplication *>(QCoreApplication::instance());
}

// What `widget` shows, one pixel per logical pixel whatever the scale
// factor; QImage::scaled defaults to nearest-neighbour, so the colours
// stay exact.
inline QImage rendered(QWidget &widget)
{
    return widget.grab().toImage().scaled(widget.size());
}

inline QColor pixel(QWidget &widget, QPoint at)
{
    return rendered(widget).pixelColor(at);
}

// Whether any pixel inside `area` of `image` has exactly `color`.
inline bool shows_color(const QImage &image, const QRect &area, const QColor &color)
{
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb())
                return true;
    return false;
}

inline std::string name_of(const QColor &color)
{
    return color.name().toStdString();
}

} // namespace ui_test
