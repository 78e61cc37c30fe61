#include "slider_editor_dialog.h"

#include "plain_widgets.h"
#include "theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cassert>

namespace ui {

namespace {

constexpr int SWATCH_SIZE = 20;
constexpr int LABEL_CHARS = 5;
constexpr int ENTRY_CHARS = 18;
constexpr int COMBO_CHARS = 4;

// Asks for a fixed viewport whatever the rows need, so the dialog's
// required size never depends on the profile and the list scrolls.
class ListView : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        const int frame = 2 * frameWidth();
        return { SliderEditorDialog::VIEW_WIDTH + frame + verticalScrollBar()->sizeHint().width(),
            SliderEditorDialog::VIEW_HEIGHT + frame };
    }
};

// A drop-down whose text the program may set to anything (a profile can
// hold 17 or 14.0) while the operator can only pick one of the choices: an
// editable box with a read-only line, which opens the list when clicked.
class FontSizeBox : public QComboBox
{
public:
    explicit FontSizeBox(QWidget *parent) : QComboBox(parent)
    {
        setEditable(true);
        setInsertPolicy(QComboBox::NoInsert);
        setCompleter(nullptr);
        lineEdit()->setReadOnly(true);
        lineEdit()->installEventFilter(this);
        addItems(FONT_SIZES);
        setMinimumContentsLength(COMBO_CHARS);
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress) {
            showPopup();
            return true;
        }
        return QComboBox::eventFilter(watched, event);
    }
};

int char_width(const QWidget &widget, int chars)
{
    return widget.fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars;
}

QPushButton *make_button(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // Enter must not press a focused button: the dialog has no keys of its own.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

// Hands every wheel turn in the application to the editor. Turns over the
// editor or the window beneath it stop here, so nothing there scrolls or
// changes by itself. Turns over other windows (a file dialog opened from the
// editor) also reach their own widgets; of those only the first delivery
// counts, since Qt passes an unused turn on to the parents as a copy that is
// not spontaneous.
class SliderEditorDialog::WheelFilter : public QObject
{
public:
    explicit WheelFilter(SliderEditorDialog *dialog) : QObject(dialog), _dialog(dialog) { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window gets the turn before its widget does; count it once.
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        const QWidget *window = static_cast<QWidget *>(watched)->window();
        const bool ours = window == _dialog || window == _dialog->parentWidget();
        if (!ours && !event->spontaneous())
            return false;
        emit _dialog->wheel_turned(static_cast<QWheelEvent *>(event));
        if (!ours)
            return false;
        event->accept();
        return true;
    }

private:
    SliderEditorDialog *_dialog;
};

SliderEditorDialog::SliderEditorDialog(
    QWidget *parent, const Theme &theme, const std::vector<SliderEditorRow> &rows)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Edit Sliders"));
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, theme.colors().bg);
    setPalette(colors);

    // The theme goes on the contents, not on the dialog, like the main window's.
    auto *dialog_layout = new QVBoxLayout(this);
    dialog_layout->setContentsMargins(0, 0, 0, 0);
    auto *contents = new QFrame(this);
    theme.apply_to(*contents);
    dialog_layout->addWidget(contents);

    auto *layout = new QVBoxLayout(contents);
    layout->setContentsMargins(10, 10, 10, 0);
    // 10 below the list's frame and 10 above the button row.
    layout->setSpacing(20);

    auto *outer = new QFrame(contents);
    auto *outer_layout = new QHBoxLayout(outer);
    outer_layout->setContentsMargins(0, 0, 0, 0);
    outer_layout->setSpacing(0);
    layout->addWidget(outer, 1);

    _list_view = new ListView(outer);
    _list_view->setObjectName(QStringLiteral("slider_list"));
    _list_view->setFrameShape(QFrame::NoFrame);
    _list_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _list_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows keep their natural size; the background shows to their right.
    _list_view->setWidgetResizable(false);
    _list_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _list_view->viewport()->setAutoFillBackground(true);
    _list_view->viewport()->setPalette(colors);
    outer_layout->addWidget(_list_view, 1);

    auto *scroll_frame = new QFrame;
    auto *list_layout = new QVBoxLayout(scroll_frame);
    list_layout->setContentsMargins(0, 2, 0, 2);
    list_layout->setSpacing(4);
    for (std::size_t i = 0; i < rows.size(); ++i)
        _build_row(scroll_frame, static_cast<int>(i), rows[i]);
    _list_view->setWidget(scroll_frame);

    layout->addWidget(_build_buttons(contents));

    _wheel_filter = new WheelFilter(this);
    qApp->installEventFilter(_wheel_filter);

    // The style sheet's paddings only count once everything is polished.
    ensurePolished();
    scroll_frame->adjustSize();
    layout->activate();
    dialog_layout->activate();
    const QSize required = sizeHint();
    resize(std::max(required.width(), MIN_WIDTH), std::min(required.height(), MAX_HEIGHT));
}

SliderEditorDialog::~SliderEditorDialog()
{
    _release_wheel();
}

void SliderEditorDialog::_build_row(QWidget *list, int row, const SliderEditorRow &content)
{
    auto *row_frame = new QFrame(list);
    auto *row_layout = new QHBoxLayout(row_frame);
    row_layout->setContentsMargins(0, 0, 2, 0);
    row_layout->setSpacing(0);
    list->layout()->addWidget(row_frame);

    auto *number = new QLabel(QStringLiteral("%1 -").arg(row + 1), row_frame);
    number->setTextFormat(Qt::PlainText);
    number->setAlignment(Qt::AlignCenter);
    number->setMinimumWidth(char_width(*number, LABEL_CHARS));
    row_layout->addWidget(number, 0, Qt::AlignVCenter);
    row_layout->addSpacing(5);

    auto *entry = new QLineEdit(content.name, row_frame);
    entry->setObjectName(QStringLiteral("name_entry_%1").arg(row));
    entry->setAccessibleName(QStringLiteral("Name of slider %1").arg(row + 1));
    entry->ensurePolished();
    // The line edit's own hint is 17 'x' wide; trade that for 18 digits.
    entry->setFixedWidth(entry->sizeHint().width() + char_width(*entry, ENTRY_CHARS)
        - entry->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 17);
    entry->setCursorPosition(0);
    row_layout->addWidget(entry, 0, Qt::AlignVCenter);
    row_layout->addSpacing(10);

    auto *combo = new FontSizeBox(row_frame);
    combo->setObjectName(QStringLiteral("font_combo_%1").arg(row));
    show_font_size(combo, content.font_size);
    row_layout->addWidget(combo, 0, Qt::AlignVCenter);
    row_layout->addSpacing(15);

    auto *swatch = new PlainFrame(row_frame);
    swatch->setObjectName(QStringLiteral("swatch_%1").arg(row));
    swatch->setAccessibleName(QStringLiteral("Colour of slider %1").arg(row + 1));
    swatch->setFixedSize(SWATCH_SIZE, SWATCH_SIZE);
    swatch->setFrameStyle(QFrame::Box | QFrame::Sunken); // grooved
    swatch->setLineWidth(1);
    show_color(swatch, content.swatch);
    row_layout->addWidget(swatch, 0, Qt::AlignVCenter);
    row_layout->addSpacing(4);

    auto *pick = make_button(QStringLiteral("Pick..."), row_frame);
    pick->setObjectName(QStringLiteral("pick_button_%1").arg(row));
    pick->setAccessibleName(QStringLiteral("Pick colour for slider %1").arg(row + 1));
    connect(pick, &QPushButton::clicked, this, [this, row] { emit pick_requested(row); });
    row_layout->addWidget(pick, 0, Qt::AlignVCenter);
    row_layout->addStretch(1);

    _entries.push_back(entry);
    _combos.push_back(combo);
    _swatches.push_back(swatch);
}

QWidget *SliderEditorDialog::_build_buttons(QWidget *parent)
{
    auto *bar = new QFrame(parent);
    auto *bar_layout = new QHBoxLayout(bar);
    bar_layout->setContentsMargins(5, 0, 5, 0);
    bar_layout->setSpacing(10);

    auto *export_button = make_button(QStringLiteral("Export Profile"), bar);
    export_button->setObjectName(QStringLiteral("export_button"));
    connect(export_button, &QPushButton::clicked, this, &SliderEditorDialog::export_requested);
    auto *import_button = make_button(QStringLiteral("Import Profile"), bar);
    import_button->setObjectName(QStringLiteral("import_button"));
    connect(import_button, &QPushButton::clicked, this, &SliderEditorDialog::import_requested);
    auto *cancel_button = make_button(QStringLiteral("Cancel"), bar);
    cancel_button->setObjectName(QStringLiteral("cancel_button"));
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    auto *save_button = make_button(QStringLiteral("Save"), bar);
    save_button->setObjectName(QStringLiteral("save_button"));
    connect(save_button, &QPushButton::clicked, this, [this] { emit save_requested(this); });

    bar_layout->addWidget(export_button);
    bar_layout->addWidget(import_button);
    bar_layout->addStretch(1);
    bar_layout->addWidget(cancel_button);
    bar_layout->addWidget(save_button);
    return bar;
}

void SliderEditorDialog::scroll_units(int units)
{
    // Qt clamps to the range, which ends with the last row at the bottom.
    QScrollBar *bar = _list_view->verticalScrollBar();
    bar->setValue(bar->value() + units * (_list_view->viewport()->height() / 10));
}

int SliderEditorDialog::take_wheel_notches(int delta)
{
    constexpr int notch = 120;
    // In 64 bits: a flood of large deltas cannot overflow between notches.
    const long long sum = static_cast<long long>(_wheel_rest) + delta;
    const long long notches = sum / notch;
    _wheel_rest = static_cast<int>(sum - notches * notch);
    return static_cast<int>(notches);
}

void SliderEditorDialog::show_font_size(QComboBox *combo, const QString &text)
{
    combo->setCurrentIndex(combo->findText(text));
    combo->setEditText(text);
}

void SliderEditorDialog::show_color(QFrame *swatch, const QColor &color)
{
    QPalette colors = swatch->palette();
    colors.setColor(QPalette::Window, color);
    swatch->setPalette(colors);
    swatch->setAutoFillBackground(true);
    // A screen reader cannot see the fill; it reads this.
    swatch->setAccessibleDescription(color.name(QColor::HexRgb));
}

void SliderEditorDialog::done(int result)
{
    // From here on no wheel turn reaches the editor, even before Qt gets
    // round to deleting it.
    _release_wheel();
    QDialog::done(result);
}

void SliderEditorDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog would cancel on Escape and press the default button on Enter.
    QWidget::keyPressEvent(event);
}

void SliderEditorDialog::_release_wheel()
{
    if (_wheel_filter)
        qApp->removeEventFilter(_wheel_filter);
    _wheel_filter = nullptr;
}

} // namespace ui
