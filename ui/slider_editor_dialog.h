#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWheelEvent;

namespace ui {

class Theme;

// The sizes every font-size drop-down offers, in points.
inline const QStringList FONT_SIZES { "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16",
    "18", "20", "22", "24", "26", "28", "32", "36", "40", "48", "56", "64", "72" };

// One fader's row as the editor first shows it.
struct SliderEditorRow
{
    QString name;
    QString font_size;
    QColor swatch;
};

// The modal editor of the fader names, label sizes and trough colours: a
// scrolling list of one row per fader above the Export, Import, Cancel and
// Save buttons. It only shows and collects; its owner decides what the
// buttons do. Cancel and the close request just close it, and it deletes
// itself once closed.
//
// While it exists every wheel turn in the application is handed to
// wheel_turned(); over the editor and its parent window the turn goes no
// further, so a drop-down under the pointer keeps its size.
class SliderEditorDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MIN_WIDTH = 550;
    static constexpr int MAX_HEIGHT = 750;
    // The list's visible part at the opening size: 10 x 7 cm at 96 dpi.
    static constexpr int VIEW_WIDTH = 378;
    static constexpr int VIEW_HEIGHT = 265;

    SliderEditorDialog(
        QWidget *parent, const Theme &theme, const std::vector<SliderEditorRow> &rows);
    ~SliderEditorDialog() override;

    QLineEdit *name_entry(int row) const { return _entries.at(static_cast<std::size_t>(row)); }
    QComboBox *font_combo(int row) const { return _combos.at(static_cast<std::size_t>(row)); }
    QFrame *swatch(int row) const { return _swatches.at(static_cast<std::size_t>(row)); }
    QScrollArea *list_view() const { return _list_view; }

    // Scrolls the list by whole units of a tenth of its visible height;
    // negative goes up, toward the first row. Stops at either end.
    void scroll_units(int units);
    // Adds a wheel delta (120 a notch) to what earlier turns left over and
    // returns the whole notches, truncated toward zero; the rest is kept, so
    // touchpads and fine wheels, which send less than 120 at a time, scroll.
    int take_wheel_notches(int delta);

    // Shows any text, one of the choices or not; the operator can only pick.
    static void show_font_size(QComboBox *combo, const QString &text);
    static void show_color(QFrame *swatch, const QColor &color);

    void done(int result) override;

signals:
    void pick_requested(int row);
    void export_requested();
    void import_requested();
    void save_requested(QWidget *dialog);
    // Delivered directly: the receiver must handle the event before it returns.
    void wheel_turned(QWheelEvent *event);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    class WheelFilter;

    void _build_row(QWidget *list, int row, const SliderEditorRow &content);
    QWidget *_build_buttons(QWidget *parent);
    void _release_wheel();

    QScrollArea *_list_view = nullptr;
    std::vector<QLineEdit *> _entries;
    std::vector<QComboBox *> _combos;
    std::vector<QFrame *> _swatches;
    WheelFilter *_wheel_filter = nullptr;
    int _wheel_rest = 0;
};

} // namespace ui
