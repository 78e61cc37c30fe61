#include "app.h"

#include "dialogs.h"
#include "fader.h"
#include "main_window.h"
#include "tick_timer.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

namespace {

// The settings' address, as the sender takes it. A value that is not text
// leaves the sender without an address, so every send fails and is reported
// instead of reaching some receiver by accident.
std::string receiver_address(const storage::Json &value)
{
    return value.is_string() ? value.get<std::string>() : std::string();
}

} // namespace

App::App(AppServices services) : _services(std::move(services)), _out(*_services.out)
{
    root = new ui::MainWindow();
    root->setWindowTitle(QStringLiteral("Quendal"));
    root->setWindowState(root->windowState() & ~Qt::WindowFullScreen);
    // F11 would toggle full screen on some window managers; a console that
    // suddenly hides its frame mid-show is worse than a dead key.
    auto *f11 = new QShortcut(QKeySequence(Qt::Key_F11), root);
    QObject::connect(f11, &QShortcut::activated, root, [] {});

    create_initial_files();
    load_settings();
    load_profile();
    try {
        artnet = std::make_unique<artnet::Orvane>(
            receiver_address(settings["ip"]), _services.artnet_port, _out);
    } catch (const std::exception &e) {
        _abort_startup(QStringLiteral("Cannot open the network socket for the Art-Net output.\n\n"
                                      "Error: %1")
                           .arg(QString::fromLocal8Bit(e.what())));
    }
    artnet_send_interval = 30;
    apply_theme();
    build_ui();
    apply_slider_colors();
    load_saved_positions();
    _schedule(100ms, [this] { start_artnet_loop(); });
    root->on_close_request = [this] { on_close(); };
}

App::~App()
{
    delete root.data();
}

void App::start_artnet_loop()
{
    artnet->_running = true;
    _send_loop();
}

void App::_send_loop()
{
    if (artnet->_running)
        artnet->send();
    // Re-armed only after the send returned, so ticks never overlap or queue.
    const std::chrono::milliseconds interval(artnet_send_interval);
    if (_services.schedule) {
        _services.schedule(interval, [this] { _send_loop(); });
        return;
    }
    // One timer for the whole run keeps a tick free of allocations.
    if (!_tick_timer)
        _tick_timer = new TickTimer([this] { _send_loop(); }, root);
    _tick_timer->start(interval);
}

void App::_schedule(std::chrono::milliseconds delay, std::function<void()> action)
{
    if (_services.schedule) {
        _services.schedule(delay, std::move(action));
        return;
    }
    if (!root)
        return;
    // Coarse timers may fire 5 % late, which would be 1.5 ms of jitter a tick.
    QTimer::singleShot(delay, Qt::PreciseTimer, root.data(), std::move(action));
}

void App::on_close()
{
    if (_closing)
        return;
    _closing = true;

    artnet->zero_all_channels();
    artnet->send();
    // Lets the blackout reach the receiver before anything else happens;
    // deliberately blocking, so no tick can follow it.
    std::this_thread::sleep_for(50ms);
    artnet->stop_sending();
    auto_save_positions();
    save_settings();
    save_profile();
    artnet->close();

    // Deleted once control is back in the event loop: this may run inside
    // the window's own close event or a dialog's nested loop.
    root->hide();
    root->deleteLater();
    if (_services.exit_process)
        _services.exit_process(0);
    else
        QCoreApplication::exit(0);
}

int App::run()
{
    root->show();
    return QApplication::exec();
}

void App::_abort_startup(const QString &message)
{
    _services.dialogs->show_error(root, QStringLiteral("Startup Error"), message);
    delete root.data();
    throw StartupAborted { 1 };
}
