#pragma once

#include <QLayout>
#include <QList>

namespace ui {

// The fader grid: items fill rows of `columns` cells in the order they are
// added, each cell keeping `cell_spacing` free on every side. Short of width
// (a small screen), the space at the cells' sides gives way first, down to
// MIN_SIDE_SPACING, and only then do the cells narrow below their hint.
//
// All columns always have the same width, whatever the cells ask for, and
// share the spare width equally. Each row gets what its tallest cell asks
// for plus an equal share of the spare height, so a row with larger label
// fonts stays taller. (QGridLayout shares by total size, not spare size,
// and lets a wide cell widen its column.)
class FaderGridLayout : public QLayout
{
    Q_OBJECT
public:
    static constexpr int MIN_SIDE_SPACING = 0;

    FaderGridLayout(int columns, int cell_spacing, QWidget *parent = nullptr);
    ~FaderGridLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int _rows() const;
    // Per row: the height of its tallest cell, by hint or by minimum.
    QList<int> _row_heights(bool minimum) const;
    int _cell_width(bool minimum) const;
    int _column_width(bool minimum) const;
    QSize _total(bool minimum) const;

    QList<QLayoutItem *> _items;
    int _columns;
    int _cell_spacing;
};

} // namespace ui
