#pragma once

#include <QLayout>
#include <QList>

namespace ui {

// A row of widgets and fixed gaps. With room for every size hint it lays
// out like QHBoxLayout: the spare width goes to the stretching widgets.
// Short of room, the widgets give way in turns, every widget of one turn
// down to its minimum width before any of the next turn gives way at all;
// QHBoxLayout would take from all of them at once.
class GiveWayRowLayout : public QLayout
{
    Q_OBJECT
public:
    // The turn of widgets that never go below their hint, and of gaps.
    static constexpr int NEVER = -1;

    explicit GiveWayRowLayout(QWidget *parent = nullptr);
    ~GiveWayRowLayout() override;

    // Turn 0 gives way first, then 1, and so on.
    void add_widget(QWidget *widget, int turn, int stretch = 0);
    void add_gap(int width);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Entry
    {
        QLayoutItem *item;
        int turn;
        int stretch;
    };

    static bool _hidden(const Entry &entry);
    int _least_width(const Entry &entry) const;
    QSize _total(bool minimum) const;
    QList<int> _widths(int available) const;

    QList<Entry> _entries;
};

} // namespace ui
