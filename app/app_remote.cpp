/*
 * Runs the phone remote: reading its settings, starting and stopping the server, and showing its
 * state on the Remote button and panel. Settings come from the "remote" member, with defaults for
 * missing or unusable values. The server is built on the first start, with callbacks into the App
 * for fader looks, theme colours, snapshot listing and restore, status text and logging; later
 * starts and stops reuse it. Only toggle_remote writes the state back to the settings; a start
 * from the command line or at start-up leaves them as they are.
 */
#include "app.h"
#include "profile_display.h"
#include "qr_code.h"
#include "remote_panel.h"
#include "theme.h"

#include <QPushButton>

#include <algorithm>

namespace {

constexpr int DEFAULT_REMOTE_PORT = 8770;
constexpr char DEFAULT_REMOTE_BIND[] = "0.0.0.0";

// The "remote" member of the settings with defaults for what it lacks; an
// unusable member reads as off.
struct RemoteSettings
{
    bool enabled = false;
    int port = DEFAULT_REMOTE_PORT;
    std::string bind = DEFAULT_REMOTE_BIND;
};

RemoteSettings remote_settings(const storage::Json &settings)
{
    RemoteSettings read;
    // Settings that are not an object, or a "remote" member that is not one, give every default,
    // so the remote reads as off.
    if (!settings.is_object() || !settings.contains("remote") || !settings["remote"].is_object())
        return read;
    const storage::Json &member = settings["remote"];
    if (const auto found = member.find("enabled"); found != member.end() && found->is_boolean())
        read.enabled = found->get<bool>();
    // Only whole numbers count: 8770.5, "8770", 0 or 70000 all leave the default port.
    if (const auto found = member.find("port");
        found != member.end() && found->is_number_integer()) {
        const auto port = found->get<long long>();
        if (port >= 1 && port <= 65535)
            read.port = int(port);
    }
    // Not checked here; _start_remote rejects text that is not an IP address.
    if (const auto found = member.find("bind"); found != member.end() && found->is_string())
        read.bind = found->get<std::string>();
    return read;
}

} // namespace

void App::_start_remote_if_asked()
{
    // Only when asked for: by this run's command line, or by the setting
    // the control wrote.
    if (_services.remote_port)
        _start_remote(_services.remote_port);
    else if (remote_settings(settings).enabled)
        _start_remote(std::nullopt);
}

void App::toggle_remote()
{
    // A server that exists but is not listening, after a failed start, counts as off, so the
    // control tries again.
    const bool turn_on = !(_remote && _remote->listening());
    if (turn_on)
        _start_remote(std::nullopt);
    else
        _stop_remote();
    // Written only now that the operator has used the control; members
    // already there keep their place and values.
    if (!settings["remote"].is_object())
        settings["remote"] = storage::Json::object();
    storage::Json &member = settings["remote"];
    // Read after the member is made an object: a missing port is written as 8770, while an
    // unusable stored one stays untouched.
    const RemoteSettings current = remote_settings(settings);
    // Records what the operator asked for, even if the start just failed.
    member["enabled"] = turn_on;
    if (!member.contains("port"))
        member["port"] = current.port;
    if (!member.contains("bind"))
        member["bind"] = current.bind;
    save_settings();
}

void App::_start_remote(std::optional<int> port_override)
{
    const RemoteSettings wanted = remote_settings(settings);
    // An override of 0 or below takes the settings' port, e.g. --remote=0 uses the stored port or
    // 8770.
    const int port = port_override && *port_override > 0 ? *port_override : wanted.port;
    const QHostAddress bind(QString::fromStdString(wanted.bind));
    if (!_remote) {
        remote::Surroundings around;
        around.look = [this](int idx) {
            const storage::Profile &profile = _faders.profile();
            const auto i = static_cast<std::size_t>(idx);
            remote::FaderLook look;
            look.name = ui::display_text(profile.names.at(i));
            // Clamped before the conversion: a stored size may be any number.
            if (profile.fonts.at(i).is_number())
                look.font_size = int(std::clamp(profile.fonts[i].get<double>(), 1.0, 200.0));
            look.trough = ui::trough_display_color(profile.colors.at(i), accent).name();
            return look;
        };
        const ui::ThemeColors colors = ui::theme_colors(bg, accent, fg);
        around.label_text = colors.fg.name();
        around.label_background = colors.bg.name();
        // Only .json regular files, by name, sorted; a folder that cannot be opened gives an empty
        // list.
        around.snapshots = [this] {
            QStringList names;
            std::error_code ignored;
            for (const auto &entry :
                std::filesystem::directory_iterator(_snapshot_dir(), ignored)) {
                if (entry.is_regular_file(ignored) && entry.path().extension() == ".json")
                    names << QString::fromStdU16String(entry.path().filename().u16string());
            }
            names.sort();
            return names;
        };
        around.restore = [this](const QString &name) -> std::optional<QString> {
            // `name` is one the listing above gave, never a path from the page.
            const storage::SnapshotRead read =
                storage::read_snapshot(_snapshot_dir() / name.toStdU16String());
            // Applies values up to a failure, as the restore dialog does, but returns the error
            // text to the page instead of showing it.
            for (std::size_t i = 0; i < read.values.size(); ++i)
                _faders.set_value(static_cast<int>(i), read.values[i]);
            if (read.error)
                return QString::fromStdString(*read.error);
            return std::nullopt;
        };
        around.stream = [this] { return _status_line ? _status_line->text() : QString(); };
        around.log = [this](const QString &line) { _log_line(line.toStdString()); };
        _remote = std::make_unique<remote::RemoteServer>(_faders, around);
    }
    // Checked after the server exists, so the button can still show the failure.
    if (bind.isNull()) {
        _log_line("Remote: cannot listen on " + wanted.bind + ": not an IP address");
        _show_remote_state(QStringLiteral("not an IP address"));
        return;
    }
    // An error text means the start failed; no value means the server is listening.
    if (const auto error = _remote->start(bind, static_cast<quint16>(port))) {
        _log_line("Remote: cannot listen on " + wanted.bind + ":" + std::to_string(port) + ": "
            + error->toStdString());
        _show_remote_state(*error);
        return;
    }
    for (const QString &url : _remote->urls())
        _log_line("Remote: " + url.toStdString());
    _show_remote_state();
}

void App::_stop_remote()
{
    if (_remote)
        _remote->stop();
    _show_remote_state();
}

void App::_show_remote_state(const QString &failure)
{
    const bool on = _remote && _remote->listening();
    if (_remote_button) {
        _remote_button->setChecked(on);
        _remote_button->setText(
            failure.isEmpty() ? QStringLiteral("Remote") : QStringLiteral("Remote \u26a0"));
        _remote_button->setToolTip(failure.isEmpty()
                ? QString()
                : QStringLiteral("The remote could not start: %1").arg(failure));
        _remote_button->setAccessibleDescription(on ? QStringLiteral("on")
                : failure.isEmpty()                 ? QStringLiteral("off")
                                                    : QStringLiteral("failed: %1").arg(failure));
    }
    if (!_remote_panel)
        return;
    // Hidden whenever the server is not listening, failed starts included.
    if (!on) {
        _remote_panel->hide();
        return;
    }
    // The address a phone can reach: any but loopback, if there is one.
    const QStringList urls = _remote->urls();
    const auto reachable = std::find_if(urls.begin(), urls.end(),
        [](const QString &url) { return !url.startsWith(QLatin1String("http://127.")); });
    // With only loopback addresses the first one is used; with none, value(0) gives an empty
    // string.
    const QString url = reachable != urls.end() ? *reachable : urls.value(0);
    _remote_panel->show_access(remote::qr_code(url), url, _remote->code());
}
