/*
 * Colours a frame or label through its own palette. Each constructor turns on background filling
 * so the Window role is painted, and each setter copies the current palette, changes only the
 * named roles and sets it back.
 */
#include "plain_widgets.h"

#include <QColor>
#include <QPalette>

namespace ui {

PlainFrame::PlainFrame(QWidget *parent) : QFrame(parent)
{
    setAutoFillBackground(true);
}

void PlainFrame::set_background(const QColor &color)
{
    QPalette colors = palette();
    colors.setColor(QPalette::Window, color);
    setPalette(colors);
}

PlainLabel::PlainLabel(QWidget *parent) : QLabel(parent)
{
    setAutoFillBackground(true);
    // Plain text means markup-like names are shown literally and never read as rich text.
    setTextFormat(Qt::PlainText);
}

void PlainLabel::set_colors(const QColor &background, const QColor &text)
{
    QPalette colors = palette();
    colors.setColor(QPalette::Window, background);
    colors.setColor(QPalette::WindowText, text);
    setPalette(colors);
}

} // namespace ui
