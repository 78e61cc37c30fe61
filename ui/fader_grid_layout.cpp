/*
 * Lays items into a grid of equal-width columns, filled row by row, sized from the items' hints
 * and minimums. _row_heights and _cell_width gather the tallest cell of each row and the widest
 * cell overall. _total turns these into sizeHint and minimumSize. setGeometry shares out the area:
 * an even width per column, and for each row its hint height plus an equal share of the spare
 * height.
 */
#include "fader_grid_layout.h"

#include <QWidget>

#include <algorithm>
#include <numeric>

namespace ui {

FaderGridLayout::FaderGridLayout(int columns, int cell_spacing, QWidget *parent)
    : QLayout(parent), _columns(std::max(1, columns)), _cell_spacing(cell_spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FaderGridLayout::~FaderGridLayout()
{
    // The layout owns its items and deletes each one it still holds.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FaderGridLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
    invalidate();
}

int FaderGridLayout::count() const
{
    return int(_items.size());
}

QLayoutItem *FaderGridLayout::itemAt(int index) const
{
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem *FaderGridLayout::takeAt(int index)
{
    if (index < 0 || index >= _items.size())
        return nullptr;
    QLayoutItem *item = _items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FaderGridLayout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

QSize FaderGridLayout::sizeHint() const
{
    return _total(false);
}

QSize FaderGridLayout::minimumSize() const
{
    return _total(true);
}

void FaderGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    if (_items.isEmpty())
        return;
    const QRect area = contentsRect();

    // Equal columns; the few pixels that do not divide go to both sides.
    const int column_width = area.width() / _columns;
    // For example, 403 px over 4 columns gives 100 px each, and the leftover 3 px splits as 1 on
    // the left and 2 on the right.
    const int left = area.x() + (area.width() - column_width * _columns) / 2;
    // A 60 px cell in a 100 px column gets (100 - 60) / 2 = 20, capped at _cell_spacing; a 40 px
    // column gives -10, which is raised to the floor, and the cell itself narrows.
    const int side = std::clamp((column_width - _cell_width(false)) / 2,
        std::min(MIN_SIDE_SPACING, _cell_spacing), _cell_spacing);

    const QList<int> wanted = _row_heights(false);
    const QList<int> least = _row_heights(true);
    const int rows = int(wanted.size());
    // This is negative when the area is short; each row then loses an equal share but never goes
    // below its minimum.
    const int spare = area.height() - std::accumulate(wanted.begin(), wanted.end(), 0);
    QList<int> heights(rows);
    for (int row = 0; row < rows; ++row)
        heights[row] = std::max(least[row], wanted[row] + spare / rows);
    // Whatever the division left over goes to the last row.
    const int used = std::accumulate(heights.begin(), heights.end(), 0);
    // With row hints of 100 and 120 in 251 px, each row gets 15 more, and the last row takes the
    // remaining 1 to reach 136.
    heights[rows - 1] = std::max(least[rows - 1], heights[rows - 1] + area.height() - used);

    int top = area.y();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < _columns; ++column) {
            const int index = row * _columns + column;
            // The last row may be only partly filled.
            if (index >= _items.size())
                break;
            const QRect cell(left + column * column_width, top, column_width, heights[row]);
            _items[index]->setGeometry(cell.adjusted(side, _cell_spacing, -side, -_cell_spacing));
        }
        top += heights[row];
    }
}

int FaderGridLayout::_rows() const
{
    // The count rounds up, so 10 items in 4 columns make 3 rows.
    return int((_items.size() + _columns - 1) / _columns);
}

QList<int> FaderGridLayout::_row_heights(bool minimum) const
{
    QList<int> heights(_rows(), 0);
    for (qsizetype i = 0; i < _items.size(); ++i) {
        const QSize size = minimum ? _items[i]->minimumSize() : _items[i]->sizeHint();
        int &height = heights[i / _columns];
        height = std::max(height, size.height() + 2 * _cell_spacing);
    }
    return heights;
}

int FaderGridLayout::_cell_width(bool minimum) const
{
    int width = 0;
    for (const QLayoutItem *item : _items)
        width = std::max(width, (minimum ? item->minimumSize() : item->sizeHint()).width());
    return width;
}

int FaderGridLayout::_column_width(bool minimum) const
{
    const int side = minimum ? std::min(MIN_SIDE_SPACING, _cell_spacing) : _cell_spacing;
    return _cell_width(minimum) + 2 * side;
}

QSize FaderGridLayout::_total(bool minimum) const
{
    const QList<int> heights = _row_heights(minimum);
    // With fewer items than columns, only the columns that are filled are asked for.
    const int columns = std::min<int>(_columns, int(_items.size()));
    const QMargins margins = contentsMargins();
    return QSize(
        columns * _column_width(minimum), std::accumulate(heights.begin(), heights.end(), 0))
        .grownBy(margins);
}

} // namespace ui
