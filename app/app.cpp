#include "app.h"

#include "dialogs.h"
#include "main_window.h"
#include "status_line.h"
#include "timerfd_ticker.h"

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

// The blackout goes out from the engine, which never waits on a look-up;
// this only bounds a send the kernel itself holds up.
constexpr auto BLACKOUT_DEADLINE = 500ms;

// The settings' address, as the sender takes it. A value that is not text
// leaves the sender without an address, so every send fails and is reported
// instead of reaching some receiver by accident.
std::string receiver_address(const storage::Json &value)
{
    return value.is_string() ? value.get<std::string>() : std::string();
}

} // namespace

App::App(AppServices services)
    : _services(std::move(services)), _log(_services.log ? *_services.log : artnet::stdout_log())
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
            receiver_address(settings["ip"]), _services.artnet_port, _log);
        _engine = std::make_unique<artnet::OutputEngine>(*artnet,
            _services.make_ticker ? _services.make_ticker()
                                  : std::make_unique<artnet::TimerfdTicker>(_log));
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
    start_artnet_loop();
    QObject::connect(root, &ui::MainWindow::close_requested, root, [this] { on_close(); });
}

App::~App()
{
    // The engine goes first: it holds on to the sender.
    _engine.reset();
    _remote.reset();
    delete root.data();
}

void App::start_artnet_loop()
{
    // The engine waits the 100 ms itself, so nothing sent during start-up and
    // no stall of this thread can delay or stop the stream.
    _engine->start(100ms, std::chrono::milliseconds(artnet_send_interval));
    _show_status();
    auto *status_timer = new QTimer(root);
    QObject::connect(status_timer, &QTimer::timeout, root, [this] { _show_status(); });
    status_timer->start(ui::StatusLine::UPDATE_INTERVAL);

    _start_remote_if_asked();
}

void App::_show_status()
{
    if (_status_line)
        _status_line->show_status(artnet->status(), std::chrono::steady_clock::now());
}

void App::on_close()
{
    if (_closing)
        return;
    _closing = true;
    // Every page is let go first: nothing moves a fader during the blackout.
    if (_remote)
        _remote->stop();

    // Stops the loop (a start still pending included), zeroes the universe
    // and sends the last packet from the engine's own thread.
    if (!_engine->blackout(BLACKOUT_DEADLINE))
        _log_line("Send error: the blackout packet did not go out in time");
    // Lets the blackout reach the receiver before anything else happens.
    std::this_thread::sleep_for(50ms);
    artnet->stop_sending();
    _show_status();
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

ui::MainWindow *App::window() const
{
    return root;
}

int App::run()
{
    root->show();
    return QApplication::exec();
}

void App::_log_line(const std::string &line)
{
    _log.write_line(line);
}

void App::_abort_startup(const QString &message)
{
    _services.dialogs->show_error(root, QStringLiteral("Startup Error"), message);
    delete root.data();
    throw StartupAborted { 1 };
}
