#pragma once

#include "json_text.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <span>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

class Fader;
class RemotePanel;
class StatusLine;

constexpr int FADER_COLUMNS = 8;
// Characters the receiver entry is sized for before it stretches.
constexpr int IP_ENTRY_CHARS = 14;

// The console's top-level window. A close request is reported by
// close_requested() and otherwise ignored: the shutdown decides when the
// window goes.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

signals:
    void close_requested();

protected:
    void closeEvent(QCloseEvent *event) override;
};

// What the main window shows when it is built.
struct ConsoleContent
{
    // Theme colours as stored; one Qt cannot read shows as its default.
    QString bg;
    QString accent;
    QString fg;
    QString ip;
    // One entry per fader, as loaded; a missing entry shows as the default.
    std::span<const storage::Json> names;
    std::span<const storage::Json> fonts;
    std::span<const storage::Json> colors;
};

// The widgets build_console made, the fader lists in fader index order
// (top row left to right, then the bottom row).
struct ConsoleWidgets
{
    QLineEdit *ip_entry = nullptr;
    QPushButton *find_receivers = nullptr;
    QPushButton *apply = nullptr;
    QPushButton *edit_sliders = nullptr;
    QPushButton *save_positions = nullptr;
    QPushButton *restore_positions = nullptr;
    QPushButton *remote = nullptr;
    std::vector<QFrame *> frames;
    std::vector<Fader *> scales;
    std::vector<QLabel *> labels;
    StatusLine *status_line = nullptr;
    RemotePanel *remote_panel = nullptr;
};

// Builds the control bar, the two rows of faders and the status line into `window`, which
// must have no layout yet. Faders start at 0 and are not connected to
// anything; the caller wires the signals.
ConsoleWidgets build_console(QWidget &window, const ConsoleContent &content);

} // namespace ui
