#include "app.h"
#include "fader.h"
#include "main_window.h"
#include "profile_display.h"
#include "theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cassert>
#include <exception>

namespace {

// Settings keys are guaranteed after loading; a missing one (start-up run
// without load_settings) reads as empty and shows as the default colour.
QString colour_text(const storage::Json &settings, const char *key)
{
    if (!settings.is_object())
        return {};
    const auto found = settings.find(key);
    return found != settings.end() ? ui::display_text(*found) : QString();
}

// Runs a Qt callback; nothing may be thrown back into Qt's event loop.
template <typename Action> void guarded(std::ostream &out, const char *what, Action &&action)
{
    try {
        action();
    } catch (const std::exception &e) {
        out << what << ' ' << e.what() << std::endl;
    } catch (...) {
        out << what << " unknown error" << std::endl;
    }
}

} // namespace

void App::apply_theme()
{
    bg = colour_text(settings, "colorBackground");
    accent = colour_text(settings, "colorAccent");
    fg = colour_text(settings, "colorText");
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    assert(application && "the theme needs a QApplication");
    style = ui::apply_theme(*application, bg, accent, fg);
}

std::string App::_lighten_color(const std::string &hex_color, int amount)
{
    const QString input = QString::fromStdString(hex_color);
    const QString lightened = ui::lighten_color(input, amount);
    // Unchanged means unreadable: hand back the very bytes we were given.
    return lightened == input ? hex_color : lightened.toStdString();
}

void App::build_ui()
{
    const ui::ConsoleWidgets built = ui::build_console(*root,
        { bg, accent, fg, QString::fromStdString(artnet ? artnet->ip : std::string("127.0.0.1")),
            slider_names, slider_fonts, slider_colors });

    ip_entry = built.ip_entry;
    slider_frames = built.frames;
    slider_scales = built.scales;
    slider_labels = built.labels;
    slider_vars.clear();
    for (std::size_t i = 0; i < slider_scales.size(); ++i) {
        ui::Fader *fader = slider_scales[i];
        slider_vars.emplace_back(fader);
        const int idx = static_cast<int>(i);
        QObject::connect(fader, &ui::Fader::valueChanged, fader, [this, idx](int value) {
            guarded(_out, "Fader error:", [&] { on_slider_change(idx, value); });
        });
    }

    auto wire = [this](QPushButton *button, void (App::*operation)()) {
        QObject::connect(button, &QPushButton::clicked, button,
            [this, operation] { guarded(_out, "Button error:", [&] { (this->*operation)(); }); });
    };
    wire(built.apply, &App::apply_ip);
    wire(built.edit_sliders, &App::open_edit_sliders);
    wire(built.save_positions, &App::save_positions_dialog);
    wire(built.restore_positions, &App::restore_positions_dialog);
}

void App::apply_slider_colors()
{
    for (std::size_t i = 0; i < slider_scales.size() && i < slider_colors.size(); ++i)
        ui::show_trough_color(*slider_scales[i], slider_colors[i], accent);
}

void App::on_slider_change(int idx, int value)
{
    assert(value >= 0 && value <= ui::Fader::MAXIMUM);
    artnet->set_channel(idx + 1, static_cast<std::uint8_t>(std::clamp(value, 0, 255)));
}

void App::apply_ip()
{
    // The entry keeps its text as typed; only the trimmed form is used.
    const QString address = ip_entry->text().trimmed();
    if (address.isEmpty())
        return;
    artnet->set_ip(address.toStdString());
    save_settings();
}
