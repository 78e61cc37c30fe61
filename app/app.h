#pragma once

#include "fader_model.h"
#include "json_text.h"
#include "line_log.h"
#include "orvane.h"
#include "output_engine.h"
#include "paths.h"
#include "positions_file.h"
#include "profile_file.h"
#include "remote_server.h"
#include "status_line.h"
#include "ticker.h"

#include <QPointer>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;
class QFrame;
class QLabel;
class QLineEdit;
class QStyle;
class QWheelEvent;
class QWidget;

namespace ui {
class Dialogs;
class Fader;
class MainWindow;
class ReceiverFinder;
class RemotePanel;
class SliderEditorDialog;

} // namespace ui

// What App needs from its surroundings. The program passes the real ones;
// tests pass fakes.
struct AppServices
{
    storage::Paths paths;
    ui::Dialogs *dialogs = nullptr;
    // The one-line diagnostics; null: standard output.
    artnet::LineLog *log = nullptr;
    // The output engine's clock; empty: a timerfd.
    std::function<std::unique_ptr<artnet::Ticker>()> make_ticker {};
    // Empty: leaves the event loop.
    std::function<void(int status)> exit_process {};
    int artnet_port = artnet::ARTNET_PORT;
    // Where the receiver search binds and polls.
    int discovery_port = artnet::ARTNET_PORT;
    // The broadcast addresses it polls; empty: every up interface's.
    std::vector<std::string> discovery_targets {};
    // How long it listens for answers.
    std::chrono::milliseconds discovery_listen { 3000 };
    // --remote[=PORT]: the phone remote on for this run only; 0 takes the
    // port from the settings, else the default.
    std::optional<int> remote_port {};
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

    // The operator's commands, as the buttons and the editor call them.
    void apply_ip();
    void save_positions_dialog();
    void restore_positions_dialog();
    void open_edit_sliders();
    void open_find_receivers();
    // The remote control: on if off, off if on; the choice is saved.
    void toggle_remote();
    void pick_color(int idx);
    void save_sliders(QWidget *win);
    void export_profile();
    void import_profile();

    // The orderly shutdown: blackout packet, files written, socket closed,
    // window destroyed, exit status 0. Runs once; later calls do nothing.
    void on_close();
    // Enters the event loop; returns the process's exit status.
    int run();

    static std::string _lighten_color(const std::string &hex_color, int amount);

    // What other surfaces and tests may look at and move.
    ui::MainWindow *window() const;
    console::FaderModel &faders() { return _faders; }
    const artnet::Orvane &output() const { return *artnet; }
    // The open slider editor, and the colour text each of its rows holds.
    ui::SliderEditorDialog *editor() const;
    const std::vector<QString> &edited_colors() const { return edit_color_vars; }
    ui::StatusLine *status_line() const { return _status_line; }
    ui::ReceiverFinder *finder() const;
    remote::RemoteServer *remote_server() const { return _remote.get(); }

private:
    void create_initial_files();
    void load_settings();
    void _write_settings();
    void _keep_backup(
        const std::filesystem::path &path, std::optional<std::string> &damaged, bool &unreadable);
    void save_settings();

    void apply_theme();

    void load_profile();
    void save_profile();

    void load_saved_positions();
    void auto_save_positions();

    void build_ui();
    void apply_slider_colors();
    void on_slider_change(int idx, int value);
    void on_mousewheel(QWheelEvent *event);

    void start_artnet_loop();

    // sliderSaves, or the data folder when sliderSaves could not be made.
    std::filesystem::path _snapshot_dir() const;
    storage::Profile _edited_profile() const;
    void _show_profile();
    void _show_status();
    void _start_remote_if_asked();
    void _start_remote(std::optional<int> port_override);
    void _stop_remote();
    void _show_remote_state(const QString &failure = {});
    void _log_line(const std::string &line);
    [[noreturn]] void _abort_startup(const QString &message);

    AppServices _services;
    artnet::LineLog &_log;
    bool _closing = false;

    QPointer<ui::MainWindow> root;
    QPointer<ui::StatusLine> _status_line;
    QPointer<ui::ReceiverFinder> _finder;
    QPointer<QPushButton> _remote_button;
    QPointer<ui::RemotePanel> _remote_panel;
    storage::Json settings;
    // The fader values and the profile (names, sizes, colours) as loaded.
    console::FaderModel _faders;
    std::unique_ptr<artnet::Orvane> artnet;
    std::unique_ptr<artnet::OutputEngine> _engine;
    std::unique_ptr<remote::RemoteServer> _remote;
    int artnet_send_interval = 0;

    QString bg;
    QString accent;
    QString fg;
    QStyle *style = nullptr;

    QLineEdit *ip_entry = nullptr;
    std::vector<QFrame *> slider_frames;
    std::vector<ui::Fader *> slider_scales;
    std::vector<QLabel *> slider_labels;

    // The open slider editor, if any; at most one exists at a time.
    QPointer<ui::SliderEditorDialog> _editor;
    std::vector<QLineEdit *> edit_entries;
    std::vector<QComboBox *> edit_font_combos;
    std::vector<QString> edit_color_vars;
    std::vector<QFrame *> edit_color_labels;

    // Content of a damaged settings or profile file, kept as a .bak before
    // the file is first replaced.
    std::optional<std::string> _settings_damaged;
    std::optional<std::string> _profile_damaged;
    // Set for a file that exists but could not be read: it is moved aside
    // before it is replaced, and not replaced if that fails.
    bool _settings_unreadable = false;
    bool _profile_unreadable = false;
};
