/*
 * Builds and wires App's console window. apply_theme reads bg, accent and fg from the loaded
 * settings, and build_ui passes them to build_console as they stand, so apply_theme is expected to
 * run first. build_ui then keeps the returned widget pointers in App's members. The fader model is
 * the one source of channel values: each value_changed goes to the Art-Net sender, and each
 * profile_changed repaints the names and trough colours. Every button runs its App operation
 * through guarded, and the receiver finder is created on first use and reused after that.
 */
#include "app.h"
#include "fader.h"
#include "fader_binding.h"
#include "main_window.h"
#include "profile_display.h"
#include "receiver_finder.h"
#include "remote_panel.h"
#include "status_line.h"
#include "theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cassert>
#include <exception>
#include <string>

namespace {

// Settings keys are guaranteed after loading; a missing one (start-up run
// without load_settings) reads as empty and shows as the default colour.
QString colour_text(const storage::Json &settings, const char *key)
{
    // Only an object is searched; any other value, null included, gives the empty string.
    if (!settings.is_object())
        return {};
    const auto found = settings.find(key);
    return found != settings.end() ? ui::display_text(*found) : QString();
}

// Runs a Qt callback; nothing may be thrown back into Qt's event loop.
template <typename Action> void guarded(artnet::LineLog &log, const char *what, Action &&action)
{
    try {
        action();
    } catch (const std::exception &e) {
        // The log line is `what` followed by the exception text, e.g. "Button error: <text>".
        log.write_line(std::string(what) + ' ' + e.what());
    } catch (...) {
        log.write_line(std::string(what) + " unknown error");
    }
}

} // namespace

void App::apply_theme()
{
    bg = colour_text(settings, "colorBackground");
    accent = colour_text(settings, "colorAccent");
    fg = colour_text(settings, "colorText");
    // qobject_cast gives null when the running instance is only a QCoreApplication; the assert
    // stops on that in debug builds.
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    assert(application && "the theme needs a QApplication");
    style = ui::apply_flat_style(*application);
}

std::string App::_lighten_color(const std::string &hex_color, int amount)
{
    // Goes through QString so that ui::lighten_color can be compared with its own input below.
    const QString input = QString::fromStdString(hex_color);
    const QString lightened = ui::lighten_color(input, amount);
    // Unchanged means unreadable: hand back the very bytes we were given.
    return lightened == input ? hex_color : lightened.toStdString();
}

void App::build_ui()
{
    const storage::Profile &profile = _faders.profile();
    // With no Art-Net sender, the address entry starts at the loopback address.
    const ui::ConsoleWidgets built = ui::build_console(*root,
        { bg, accent, fg, QString::fromStdString(artnet ? artnet->ip() : std::string("127.0.0.1")),
            profile.names, profile.fonts, profile.colors });

    ip_entry = built.ip_entry;
    slider_frames = built.frames;
    slider_scales = built.scales;
    slider_labels = built.labels;
    _status_line = built.status_line;
    _remote_button = built.remote;
    _remote_panel = built.remote_panel;
    ui::bind_faders(_faders, slider_scales);
    // The channels follow the model, whichever surface moved it.
    QObject::connect(&_faders, &console::FaderModel::value_changed, root,
        [this](int idx, int value) { on_slider_change(idx, value); });
    QObject::connect(
        &_faders, &console::FaderModel::profile_changed, root, [this] { _show_profile(); });

    // The button is the context object, so each connection ends when its button is destroyed;
    // guarded keeps any throw inside the slot.
    auto wire = [this](QPushButton *button, void (App::*operation)()) {
        QObject::connect(button, &QPushButton::clicked, button,
            [this, operation] { guarded(_log, "Button error:", [&] { (this->*operation)(); }); });
    };
    wire(built.find_receivers, &App::open_find_receivers);
    wire(built.apply, &App::apply_ip);
    wire(built.edit_sliders, &App::open_edit_sliders);
    wire(built.save_positions, &App::save_positions_dialog);
    wire(built.restore_positions, &App::restore_positions_dialog);
    wire(built.remote, &App::toggle_remote);
}

void App::apply_slider_colors()
{
    const std::vector<storage::Json> &colors = _faders.profile().colors;
    // Stops at the shorter of the two lists, so with fewer colours than faders the extra troughs
    // keep their current colour.
    for (std::size_t i = 0; i < slider_scales.size() && i < colors.size(); ++i)
        ui::show_trough_color(*slider_scales[i], colors[i], accent);
}

void App::_show_profile()
{
    const storage::Profile &profile = _faders.profile();
    // Bounded by labels and names only, but fonts[i] and slider_scales[i] are read too, so both
    // must be at least that long.
    for (std::size_t i = 0; i < slider_labels.size() && i < profile.names.size(); ++i) {
        ui::show_fader_name(*slider_labels[i], *slider_scales[i], profile.names[i],
            profile.fonts[i], static_cast<int>(i));
    }
    apply_slider_colors();
}

void App::on_slider_change(int idx, int value)
{
    assert(value >= 0 && value <= console::FADER_MAX);
    // Fader index 0 drives DMX channel 1. The clamp keeps the cast from wrapping: 300 would become
    // 255, not 44.
    artnet->set_channel(idx + 1, static_cast<std::uint8_t>(std::clamp(value, 0, 255)));
}

void App::apply_ip()
{
    // The entry keeps its text as typed; only the trimmed form is used.
    const QString address = ip_entry->text().trimmed();
    // An empty or all-whitespace entry leaves the current address and the saved settings as they
    // are.
    if (address.isEmpty())
        return;
    artnet->set_ip(address.toStdString());
    // Saving comes after set_ip, so a throw from set_ip skips the save, and guarded logs the
    // error.
    save_settings();
}

ui::ReceiverFinder *App::finder() const
{
    return _finder;
}

void App::open_find_receivers()
{
    // An existing finder is brought to the front and searches again; no second window is built.
    if (_finder) {
        _finder->show();
        _finder->raise();
        _finder->activateWindow();
        _finder->search_again();
        return;
    }
    const int port = _services.discovery_port;
    const std::chrono::milliseconds listen = _services.discovery_listen;
    // These are copied into the search closure by value, so the closure holds no reference to App.
    std::vector<std::string> targets = _services.discovery_targets;
    auto search = [port, listen, targets](
                      const std::function<void(const artnet::FoundNode &)> &found,
                      std::stop_token stop) {
        // The interfaces as they are now: a cable may have gone in since.
        return artnet::search_receivers(
            listen, found, stop, port, targets.empty() ? artnet::broadcast_addresses() : targets);
    };
    // Parented to root, so Qt deletes it with the window. _finder is never reset, so later calls
    // take the branch above.
    _finder = new ui::ReceiverFinder(root, ui::Theme(bg, accent, fg), search, port, listen);
    _finder->setObjectName(QStringLiteral("receiver_finder"));
    // The entry as if typed: the operator still presses Apply.
    QObject::connect(_finder, &ui::ReceiverFinder::picked, root,
        [this](const QString &address) { ip_entry->setText(address); });
    _finder->show();
    _finder->search_again();
}
