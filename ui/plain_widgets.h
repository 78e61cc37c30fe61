#pragma once

#include <QFrame>
#include <QLabel>

class QColor;

namespace ui {

// A frame coloured directly rather than by the theme: the theme's frame rule
// matches the exact class QFrame only, so this one keeps its own background.
class PlainFrame : public QFrame
{
    Q_OBJECT
public:
    explicit PlainFrame(QWidget *parent = nullptr);
    void set_background(const QColor &color);
};

// A label coloured directly rather than by the theme. Its text is shown
// literally: no rich text, no mnemonics.
class PlainLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PlainLabel(QWidget *parent = nullptr);
    void set_colors(const QColor &background, const QColor &text);
};

} // namespace ui
