#pragma once

#include "json_text.h"
#include "orvane.h"
#include "paths.h"
#include "positions_file.h"

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QStyle;
class QWheelEvent;
class QWidget;

class TickTimer;

namespace ui {
class Dialogs;
class Fader;
class MainWindow;
class SliderEditorDialog;
class SliderVar;
} // namespace ui

// Runs `action` once, `delay` from now, on the GUI thread.
using Scheduler =
    std::function<void(std::chrono::milliseconds delay, std::function<void()> action)>;

// What App needs from its surroundings. The program passes the real ones;
// tests pass fakes.
struct AppServices
{
    storage::Paths paths;
    ui::Dialogs *dialogs = nullptr;
    std::ostream *out = &std::cout; // the one-line diagnostics
    Scheduler schedule {}; // empty: precise Qt timers on the main window
    std::function<void(int status)> exit_process {}; // empty: leaves the event loop
    int artnet_port = artnet::ARTNET_PORT;
};

// Start-up was abandoned after the operator was told why; the process ends
// with `status`.
struct StartupAborted
{
    int status;
};

class App
{
public:
    // Runs the whole start-up. Throws StartupAborted when it cannot go on.
    explicit App(AppServices services);
    ~App();
    App(const App &) = delete;
    App &operator=(const App &) = delete;

    void create_initial_files();
    void load_settings();
    void save_settings();

    void apply_theme();
    static std::string _lighten_color(const std::string &hex_color, int amount);

    void load_profile();
    void save_profile();

    void load_saved_positions();
    void auto_save_positions();

    void build_ui();
    void apply_slider_colors();
    void on_slider_change(int idx, int value);
    void apply_ip();

    void save_positions_dialog();
    void restore_positions_dialog();

    void open_edit_sliders();
    void pick_color(int idx);
    void save_sliders(QWidget *win);
    void on_mousewheel(QWheelEvent *event);

    void export_profile();
    void import_profile();

    void start_artnet_loop();

    // The orderly shutdown: blackout packet, files written, socket closed,
    // window destroyed, exit status 0. Runs once; later calls do nothing.
    void on_close();
    // Enters the event loop; returns the process's exit status.
    int run();

    QPointer<ui::MainWindow> root;
    storage::Json settings;
    std::vector<storage::Json> slider_names;
    std::vector<storage::Json> slider_fonts;
    std::vector<storage::Json> slider_colors;
    std::unique_ptr<artnet::Orvane> artnet;
    int artnet_send_interval = 0;

    QString bg;
    QString accent;
    QString fg;
    QStyle *style = nullptr;

    QLineEdit *ip_entry = nullptr;
    std::vector<QFrame *> slider_frames;
    std::vector<ui::Fader *> slider_scales;
    std::vector<QLabel *> slider_labels;
    std::vector<ui::SliderVar> slider_vars;

    std::vector<QLineEdit *> edit_entries;
    std::vector<QComboBox *> edit_font_combos;
    std::vector<QString> edit_color_vars;
    std::vector<QFrame *> edit_color_labels;

private:
    void _write_settings();
    // The 16 fader values, fader 1 first.
    storage::Positions _fader_values() const;
    storage::Profile _edited_profile() const;
    void _schedule(std::chrono::milliseconds delay, std::function<void()> action);
    void _send_loop();
    [[noreturn]] void _abort_startup(const QString &message);

    // The open slider editor, if any; at most one exists at a time.
    QPointer<ui::SliderEditorDialog> _editor;

    AppServices _services;
    std::ostream &_out;
    bool _closing = false;
    TickTimer *_tick_timer = nullptr; // owned by root
    // Content of a damaged settings or profile file, kept as a .bak before
    // the file is first replaced.
    std::optional<std::string> _settings_damaged;
    std::optional<std::string> _profile_damaged;
};
