#include "main_window.h"

#include "fader.h"
#include "fader_grid_layout.h"
#include "give_way_row_layout.h"
#include "plain_widgets.h"
#include "profile_display.h"
#include "profile_file.h"
#include "remote_panel.h"
#include "status_line.h"
#include "theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>

namespace ui {

namespace {

// Space kept free around each grid cell; neighbouring cells are twice this
// far apart.
constexpr int CELL_SPACING = 5;

// Narrowest the entry gets on a small screen: a short dotted address.
constexpr int IP_ENTRY_MIN_CHARS = 7;

// Asks for IP_ENTRY_CHARS digits of width rather than QLineEdit's usual 17
// 'x', and stretches from there.
class AddressEntry : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

    QSize sizeHint() const override { return _for_chars(IP_ENTRY_CHARS); }
    QSize minimumSizeHint() const override { return _for_chars(IP_ENTRY_MIN_CHARS); }

private:
    QSize _for_chars(int chars) const
    {
        QSize hint = QLineEdit::sizeHint();
        const QFontMetrics metrics = fontMetrics();
        hint.rwidth() += chars * metrics.horizontalAdvance(QLatin1Char('0'))
            - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
        return hint;
    }
};

// Asks for the usual room beside its text and gives it up, down to the
// text itself, when the bar is short of width.
class BarButton : public QPushButton
{
public:
    BarButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
    {
        setProperty(BAR_BUTTON, true);
        setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    }

    QSize sizeHint() const override
    {
        return QPushButton::sizeHint() + QSize(2 * BUTTON_SIDE_PADDING, 0);
    }
    // A couple of pixels keep the text off the border.
    QSize minimumSizeHint() const override { return QPushButton::sizeHint() + QSize(4, 0); }
};

const storage::Json &entry_or(
    std::span<const storage::Json> list, int idx, const storage::Json &fallback)
{
    return idx < int(list.size()) ? list[std::size_t(idx)] : fallback;
}

// Lays `widget` into `box` with free space at its left and right.
void add_with_margins(QVBoxLayout &box, QWidget *widget, int side, int stretch)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(side, 0, side, 0);
    row->addWidget(widget);
    box.addLayout(row, stretch);
}

QFrame *themed_frame(QWidget *parent, const QString &name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    return frame;
}

// Short of width, the entry gives way first, then the buttons.
enum BarTurn { ENTRY_TURN = 0, BUTTONS_TURN = 1 };

QPushButton *add_button(
    GiveWayRowLayout &bar, QWidget *parent, const QString &text, const QString &name)
{
    auto *button = new BarButton(text, parent);
    button->setObjectName(name);
    bar.add_gap(5);
    bar.add_widget(button, BUTTONS_TURN);
    bar.add_gap(5);
    return button;
}

// A plain QWidget is a "client" to a screen reader; the console's window
// is announced as a frame, like any application's main window.
QAccessibleInterface *main_window_accessible(const QString &class_name, QObject *object)
{
    if (class_name == QLatin1String("ui::MainWindow") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    static const bool factory_installed = [] {
        QAccessible::installFactory(main_window_accessible);
        return true;
    }();
    (void)factory_installed;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    emit close_requested();
}

ConsoleWidgets build_console(QWidget &window, const ConsoleContent &content)
{
    const Theme theme(content.bg, content.accent, content.fg);
    const ThemeColors &colors = theme.colors();
    ConsoleWidgets built;

    QPalette window_colors = window.palette();
    window_colors.setColor(QPalette::Window, colors.bg);
    window.setPalette(window_colors);
    window.setAutoFillBackground(true);

    auto *window_box = new QVBoxLayout(&window);
    window_box->setContentsMargins(0, 0, 0, 0);
    QFrame *main_frame = themed_frame(&window, QStringLiteral("main_frame"));
    theme.apply_to(*main_frame);
    window_box->addWidget(main_frame);

    // 5 px above the bar and below the faders, 5 + 5 between them.
    auto *main_box = new QVBoxLayout(main_frame);
    main_box->setContentsMargins(0, 5, 0, 5);
    main_box->setSpacing(10);

    QFrame *top_bar = themed_frame(main_frame, QStringLiteral("top_bar"));
    add_with_margins(*main_box, top_bar, 5, 0);
    auto *bar = new GiveWayRowLayout(top_bar);
    bar->add_widget(new QLabel(QStringLiteral("Receiver IP:"), top_bar), GiveWayRowLayout::NEVER);
    bar->add_gap(5);
    built.ip_entry = new AddressEntry(content.ip, top_bar);
    built.ip_entry->setObjectName(QStringLiteral("ip_entry"));
    built.ip_entry->setAccessibleName(QStringLiteral("Receiver IP"));
    bar->add_widget(built.ip_entry, ENTRY_TURN, 1);
    bar->add_gap(5);
    built.find_receivers =
        add_button(*bar, top_bar, QStringLiteral("Find\u2026"), QStringLiteral("find_receivers"));
    built.find_receivers->setAccessibleName(QStringLiteral("Find receivers"));
    built.apply = add_button(*bar, top_bar, QStringLiteral("Apply"), QStringLiteral("apply"));
    built.edit_sliders =
        add_button(*bar, top_bar, QStringLiteral("Edit Sliders"), QStringLiteral("edit_sliders"));
    built.save_positions = add_button(
        *bar, top_bar, QStringLiteral("Save Positions"), QStringLiteral("save_positions"));
    built.restore_positions = add_button(
        *bar, top_bar, QStringLiteral("Restore Positions"), QStringLiteral("restore_positions"));
    built.remote = add_button(*bar, top_bar, QStringLiteral("Remote"), QStringLiteral("remote"));
    built.remote->setAccessibleName(QStringLiteral("Phone remote"));
    built.remote->setCheckable(true);

    QFrame *slider_area = themed_frame(main_frame, QStringLiteral("slider_area"));
    // The remote's panel stands beside the faders while the remote is on.
    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(10, 0, 10, 0);
    middle->setSpacing(10);
    middle->addWidget(slider_area, 1);
    built.remote_panel = new RemotePanel(colors, main_frame);
    middle->addWidget(built.remote_panel);
    main_box->addLayout(middle, 1);
    auto *grid = new FaderGridLayout(FADER_COLUMNS, CELL_SPACING, slider_area);

    static const storage::Json no_name = "";
    static const storage::Json no_value;
    for (int idx = 0; idx < int(storage::FADER_COUNT); ++idx) {
        QFrame *cell = themed_frame(slider_area, QStringLiteral("slider_cell_%1").arg(idx));
        grid->addWidget(cell);
        auto *cell_box = new QVBoxLayout(cell);
        cell_box->setContentsMargins(0, 0, 0, 0);

        auto *frame = new PlainFrame(cell);
        frame->setObjectName(QStringLiteral("slider_frame_%1").arg(idx));
        frame->set_background(colors.bg);
        cell_box->addWidget(frame);

        auto *fader = new Fader(frame);
        fader->setObjectName(QStringLiteral("slider_scale_%1").arg(idx));
        fader->set_colors(colors.bg, colors.fg);
        fader->setAccessibleDescription(QStringLiteral("DMX channel %1").arg(idx + 1));
        show_trough_color(*fader, entry_or(content.colors, idx, no_value), content.accent);

        auto *label = new PlainLabel(frame);
        label->setObjectName(QStringLiteral("slider_label_%1").arg(idx));
        label->set_colors(colors.bg, colors.fg);
        label->setAlignment(Qt::AlignCenter);
        // A long name is cut off rather than widening every column.
        label->setMinimumWidth(1);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        show_fader_name(*label, *fader, entry_or(content.names, idx, no_name),
            entry_or(content.fonts, idx, no_value), idx);

        auto *frame_box = new QVBoxLayout(frame);
        frame_box->setContentsMargins(0, 0, 0, 0);
        frame_box->setSpacing(0);
        frame_box->addWidget(fader, 1, Qt::AlignHCenter);
        frame_box->addSpacing(5);
        frame_box->addWidget(label);

        built.frames.push_back(frame);
        built.scales.push_back(fader);
        built.labels.push_back(label);
    }

    built.status_line = new StatusLine(colors, main_frame);
    built.status_line->setObjectName(QStringLiteral("status_line"));
    add_with_margins(*main_box, built.status_line, 5, 0);
    return built;
}

} // namespace ui
