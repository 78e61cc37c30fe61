// Renders the main window offscreen into a PNG for the README:
//   quendal_screenshot [output.png] [--remote]
// --remote shows it as it is with the phone remote on.
#include "fader.h"
#include "main_window.h"
#include "qr_code.h"
#include "remote_panel.h"
#include "status_line.h"
#include "theme.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>

#include <array>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <vector>

int main(int argc, char **argv)
{
    // Uses the offscreen platform unless the caller set one, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The first argument is the output path, defaulting to "screenshot.png". "--remote" is
    // recognised only as the second argument.
    const QString output =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshot.png");
    const bool with_remote = argc > 2 && QByteArray(argv[2]) == "--remote";

    const QString bg = QStringLiteral("#000000");
    const QString accent = QStringLiteral("#1a1a1a");
    const QString fg = QStringLiteral("#ffffff");
    ui::apply_flat_style(app);

    const std::vector<storage::Json> names = {
        "Dimmer",
        "Red",
        "Green",
        "Blue",
        "White",
        "Strobe",
        "Pan",
        "Tilt",
        "Front L",
        "Front R",
        "Back",
        "Haze",
        "",
        "",
        "",
        "",
    };
    // Every fader gets font size 12; the vector has one entry per name.
    const std::vector<storage::Json> fonts(names.size(), 12);
    const std::vector<storage::Json> colors = {
        "#3a3a3a",
        "#b03030",
        "#30a040",
        "#3050c0",
        "#808080",
        "#a08020",
        "#505078",
        "#505078",
        "#1a1a1a",
        "#1a1a1a",
        "#1a1a1a",
        "#1a1a1a",
        "#1a1a1a",
        "#1a1a1a",
        "#1a1a1a",
        "#1a1a1a",
    };
    // Indexed by scale index, so the loop below reads one value per scale and needs no more than
    // 16 scales.
    constexpr std::array<int, 16> values = { 255, 200, 96, 160, 0, 0, 128, 64, 180, 180, 90, 30, 0,
        0, 0, 0 };

    ui::MainWindow window;
    window.setWindowTitle(QStringLiteral("Quendal"));
    const ui::ConsoleWidgets widgets = ui::build_console(
        window, { bg, accent, fg, QStringLiteral("192.168.1.50"), names, fonts, colors });
    for (std::size_t i = 0; i < widgets.scales.size(); ++i)
        widgets.scales[i]->setValue(values[i]);

    // A stream that has run for a while, as the status line shows it.
    artnet::OutputStatus status;
    status.name = "192.168.1.50";
    status.address = "192.168.1.50";
    status.state = artnet::OutputState::streaming;
    const auto now = std::chrono::steady_clock::now();
    // Two snapshots a second apart that differ by 33 packets and 33 sequence numbers, as a stream
    // of about 33 packets per second would.
    status.packets_sent = 9000;
    status.sequence = 40;
    widgets.status_line->show_status(status, now - std::chrono::seconds(1));
    status.packets_sent += 33;
    status.sequence += 33;
    widgets.status_line->show_status(status, now);

    if (with_remote) {
        const QString url = QStringLiteral("http://192.168.1.20:8770/#K7M2QX");
        widgets.remote_panel->show_access(remote::qr_code(url), url, QStringLiteral("K7M2QX"));
        widgets.remote->setChecked(true);
    }

    // The window is wider when the remote panel shows.
    window.resize(with_remote ? 1320 : 1100, 660);
    window.show();
    // Lets layout and painting settle before the grab; the second call does the same after the
    // focus change.
    QApplication::processEvents();
    // No blinking cursor in the picture.
    window.setFocus();
    QApplication::processEvents();
    // Qt picks the image format from the file suffix; a failed save exits with EXIT_FAILURE.
    if (!window.grab().save(output)) {
        std::cerr << "Cannot write " << output.toStdString() << '\n';
        return EXIT_FAILURE;
    }
    std::cout << "Wrote " << output.toStdString() << '\n';
    return EXIT_SUCCESS;
}
