/*
 * Lays out a single row of widgets and fixed gaps, where each entry carries a turn and a stretch.
 * _widths starts every visible entry at its hint width. Spare width is shared by stretch, while a
 * shortfall is taken turn by turn, lowest turn first, each entry of a turn going down to
 * _least_width before the next turn gives anything. setGeometry places the entries left to right
 * at those widths over the full height, and _total sums the least or hint widths for the size
 * hints.
 */
#include "give_way_row_layout.h"

#include <QWidget>

#include <algorithm>
#include <numeric>

namespace ui {

GiveWayRowLayout::GiveWayRowLayout(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

GiveWayRowLayout::~GiveWayRowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void GiveWayRowLayout::add_widget(QWidget *widget, int turn, int stretch)
{
    // The widget becomes a child of the layout's widget, and the item made for it is the layout's
    // to delete.
    addChildWidget(widget);
    _entries.append({ new QWidgetItem(widget), turn, stretch });
    invalidate();
}

void GiveWayRowLayout::add_gap(int width)
{
    // Gaps are fixed and never give way.
    _entries.append(
        { new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), NEVER, 0 });
    invalidate();
}

void GiveWayRowLayout::addItem(QLayoutItem *item)
{
    // Items added through Qt's own API neither give way nor stretch.
    _entries.append({ item, NEVER, 0 });
    invalidate();
}

int GiveWayRowLayout::count() const
{
    return int(_entries.size());
}

QLayoutItem *GiveWayRowLayout::itemAt(int index) const
{
    return index >= 0 && index < _entries.size() ? _entries.at(index).item : nullptr;
}

QLayoutItem *GiveWayRowLayout::takeAt(int index)
{
    if (index < 0 || index >= _entries.size())
        return nullptr;
    QLayoutItem *item = _entries.takeAt(index).item;
    invalidate();
    return item;
}

Qt::Orientations GiveWayRowLayout::expandingDirections() const
{
    const bool stretches = std::any_of(
        _entries.begin(), _entries.end(), [](const Entry &entry) { return entry.stretch > 0; });
    return stretches ? Qt::Horizontal : Qt::Orientations();
}

QSize GiveWayRowLayout::sizeHint() const
{
    return _total(false);
}

QSize GiveWayRowLayout::minimumSize() const
{
    return _total(true);
}

bool GiveWayRowLayout::_hidden(const Entry &entry)
{
    // A gap counts as empty to Qt, but keeps its width here.
    return entry.item->widget() && entry.item->isEmpty();
}

int GiveWayRowLayout::_least_width(const Entry &entry) const
{
    const int hint = entry.item->sizeHint().width();
    // A minimum above the hint is ignored, so an entry that gives way never asks for more than its
    // hint.
    return entry.turn == NEVER ? hint : std::min(hint, entry.item->minimumSize().width());
}

QSize GiveWayRowLayout::_total(bool minimum) const
{
    QSize total(0, 0);
    for (const Entry &entry : _entries) {
        if (_hidden(entry))
            continue;
        const QSize size = minimum ? entry.item->minimumSize() : entry.item->sizeHint();
        // The minimum width counts only what the turns can actually take away.
        total.rwidth() += minimum ? _least_width(entry) : size.width();
        total.rheight() = std::max(total.height(), size.height());
    }
    return total.grownBy(contentsMargins());
}

QList<int> GiveWayRowLayout::_widths(int available) const
{
    QList<int> widths;
    for (const Entry &entry : _entries)
        widths.append(_hidden(entry) ? 0 : entry.item->sizeHint().width());
    int spare = available - std::accumulate(widths.begin(), widths.end(), 0);

    if (spare >= 0) {
        int stretch = 0;
        for (const Entry &entry : _entries)
            stretch += _hidden(entry) ? 0 : entry.stretch;
        // Shared by stretch; what does not divide goes to the last of them.
        int last = -1;
        int given = 0;
        for (qsizetype i = 0; i < _entries.size() && stretch > 0; ++i) {
            if (_hidden(_entries[i]) || _entries[i].stretch <= 0)
                continue;
            // The 64-bit product avoids overflow. Stretches of 1 and 2 sharing 10 px get 3 and 6,
            // and the last of them takes the remaining 1.
            const int share = int(qint64(spare) * _entries[i].stretch / stretch);
            widths[i] += share;
            given += share;
            last = int(i);
        }
        if (last >= 0)
            widths[last] += spare - given;
        return widths;
    }

    int turns = 0;
    for (const Entry &entry : _entries)
        turns = std::max(turns, entry.turn + 1);
    for (int turn = 0; turn < turns && spare < 0; ++turn) {
        // What this turn can give, shared in proportion to each one's room.
        int room = 0;
        for (qsizetype i = 0; i < _entries.size(); ++i) {
            if (_entries[i].turn == turn && !_hidden(_entries[i]))
                room += widths[i] - _least_width(_entries[i]);
        }
        if (room <= 0)
            continue;
        const int taken = std::min(room, -spare);
        int left = taken;
        for (qsizetype i = 0; i < _entries.size(); ++i) {
            if (_entries[i].turn != turn || _hidden(_entries[i]))
                continue;
            const int own = widths[i] - _least_width(_entries[i]);
            // The +1 rounds each share up so truncation leaves nothing behind, and left caps the
            // total at taken. Taking 10 from rooms of 30 and 10 gives 8, then 3, which is capped
            // to the 2 still left.
            const int give = std::min(own, int(qint64(taken) * own / room + (left > 0 ? 1 : 0)));
            const int given = std::min(give, left);
            widths[i] -= given;
            left -= given;
        }
        // The difference taken - left is what was actually given; once every turn has given all it
        // can, spare stays negative and the widths add up to more than the area.
        spare += taken - left;
    }
    return widths;
}

void GiveWayRowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect area = contentsRect();
    const QList<int> widths = _widths(area.width());
    int x = area.x();
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        if (_hidden(_entries[i]))
            continue;
        // A widget of fixed height is centred in the row, as in a box layout.
        _entries[i].item->setGeometry(QRect(x, area.y(), widths[i], area.height()));
        // Hidden entries take no space, so the next entry starts where the last shown one ended.
        x += widths[i];
    }
}

} // namespace ui
