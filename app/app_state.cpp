#include "app.h"
#include "fader.h"
#include "first_run.h"
#include "main_window.h"
#include "positions_file.h"
#include "profile_file.h"
#include "safe_write.h"
#include "settings_file.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <sstream>
#include <string>

using namespace std::chrono_literals;

namespace {

// The screen the window would mostly stand on, else the primary one; null
// where there is no screen at all.
const QScreen *screen_for(const QRect &wanted)
{
    const QScreen *best = QGuiApplication::primaryScreen();
    qint64 best_area = 0;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(wanted);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > best_area) {
            best = screen;
            best_area = area;
        }
    }
    return best;
}

bool on_some_screen(const QRect &wanted)
{
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [&wanted](const QScreen *screen) {
        return screen->availableGeometry().intersects(wanted);
    });
}

// "WxH" or "WxH+X+Y"; a position may be negative on multi-screen desks. A
// size beyond the screen is cut to it, since the toolkit paints the whole
// window; the stored text stays until the program writes its own.
bool apply_geometry(QWidget &window, const storage::Json &geometry)
{
    if (!geometry.is_string())
        return false;
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{1,5})x(\d{1,5})(?:\+(-?\d{1,5})\+(-?\d{1,5}))?$)"));
    const auto match = pattern.match(QString::fromStdString(geometry.get<std::string>()));
    if (!match.hasMatch())
        return false;
    const int width = match.captured(1).toInt();
    const int height = match.captured(2).toInt();
    if (width < 1 || height < 1)
        return false;
    QSize size(width, height);
    const bool placed = match.hasCaptured(3);
    const QPoint position =
        placed ? QPoint(match.captured(3).toInt(), match.captured(4).toInt()) : window.pos();
    if (const QScreen *screen = screen_for(QRect(position, size)))
        size = size.boundedTo(screen->availableGeometry().size());
    window.resize(size);
    // A window on no screen at all could not be found to move it back.
    if (placed && on_some_screen(QRect(position, size)))
        window.move(position);
    return true;
}

std::string geometry_string(const QWidget &window)
{
    return std::to_string(window.width()) + "x" + std::to_string(window.height()) + "+"
        + std::to_string(window.x()) + "+" + std::to_string(window.y());
}

} // namespace

void App::create_initial_files()
{
    std::string folder_error;
    if (const auto failure = storage::create_initial_files(_services.paths, &folder_error))
        _abort_startup(QString::fromStdString(storage::startup_error_message(*failure)));
    // The snapshot dialogs then start in the data folder instead.
    if (!folder_error.empty())
        _log_line("Failed to create sliderSaves: " + folder_error);
    // Left by a run killed part way through a write; only this program makes them.
    storage::remove_stale_temporaries(_services.paths.SCRIPT_DIR);
    storage::remove_stale_temporaries(_services.paths.POSITIONS_DIR);
}

void App::load_settings()
{
    storage::SettingsLoad loaded = storage::read_settings(_services.paths.SETTINGS_FILE);
    settings = std::move(loaded.settings);
    _settings_damaged = std::move(loaded.damaged_bytes);
    _settings_unreadable = loaded.unreadable;
    if (loaded.write_back)
        _write_settings();

    if (storage::is_true(settings["maximized"])) {
        QTimer::singleShot(0ms, root.data(), [this] {
            if (root)
                root->setWindowState(root->windowState() | Qt::WindowMaximized);
        });
    } else {
        // A geometry the window cannot use leaves it at its own default size.
        apply_geometry(*root, settings["geometry"]);
    }
}

void App::save_settings()
{
    // An address that was not text stays in the file as it was until the
    // operator applies a real one.
    const std::string ip = artnet->ip();
    if (settings["ip"].is_string() || !ip.empty())
        settings["ip"] = ip;
    // Qt keeps the maximized flag on a window minimized from that state;
    // minimized counts as not maximized here.
    const Qt::WindowStates state = root->windowState();
    if ((state & Qt::WindowMaximized) && !(state & Qt::WindowMinimized)) {
        settings["maximized"] = true;
    } else {
        settings["maximized"] = false;
        settings["geometry"] = geometry_string(*root);
    }
    _write_settings();
}

void App::_keep_backup(
    const std::filesystem::path &path, std::optional<std::string> &damaged, bool &unreadable)
{
    std::ostringstream said;
    if (unreadable)
        storage::move_to_backup(path, said);
    else if (damaged)
        storage::keep_backup(path, *damaged, said);
    damaged.reset();
    unreadable = false;
    std::istringstream lines(said.str());
    for (std::string line; std::getline(lines, line);)
        _log_line(line);
}

void App::_write_settings()
{
    try {
        // No backup, no replacement: the damaged file stays as it is.
        _keep_backup(_services.paths.SETTINGS_FILE, _settings_damaged, _settings_unreadable);
        storage::write_settings(_services.paths.SETTINGS_FILE, settings);
    } catch (const std::exception &e) {
        _log_line(std::string("Failed to write settings: ") + e.what());
    }
}

void App::load_profile()
{
    storage::ProfileLoad loaded =
        storage::read_profile(_services.paths.PROFILE_FILE, settings["colorAccent"]);
    _faders.set_profile(std::move(loaded.profile));
    _profile_damaged = std::move(loaded.damaged_bytes);
    _profile_unreadable = loaded.unreadable;
}

void App::save_profile()
{
    try {
        _keep_backup(_services.paths.PROFILE_FILE, _profile_damaged, _profile_unreadable);
        storage::write_profile(_services.paths.PROFILE_FILE, _faders.profile());
    } catch (const std::exception &e) {
        _log_line(std::string("Failed to save slider profile: ") + e.what());
    }
}

void App::load_saved_positions()
{
    const auto values = storage::read_positions(_services.paths.POSITIONS_FILE);
    // The channels follow the model, so the first packet carries these.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i])
            _faders.set_value(static_cast<int>(i), *values[i]);
    }
}

void App::auto_save_positions()
{
    try {
        storage::write_positions(
            _services.paths.POSITIONS_FILE, _faders.values(), storage::JsonLayout::one_line);
    } catch (const std::exception &e) {
        _log_line(std::string("Failed to auto-save positions: ") + e.what());
    }
}
