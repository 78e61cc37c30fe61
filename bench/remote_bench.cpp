// The phone remote's costs, with the console in this process and the pages
// in a child process of their own, so their CPU is not counted as the
// console's:
//   remote_bench [seconds]            (the load phase; default 30)
//   remote_bench --pages URL N SECONDS (the child: N pages, 60 moves/s each)
#include "app.h"
#include "free_port.h"
#include "main_window.h"
#include "packet_arrivals.h"
#include "qt_dialogs.h"
#include "report.h"
#include "temp_dir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t DATA = 18; // ArtDmx header length: channel n is byte 17 + n
constexpr int MOVES_PER_SECOND = 60;

// User plus system time of the whole process and all its threads. Seconds and microseconds are
// summed separately, then joined.
double process_cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double rss_mib()
{
    // VmRSS is in kB, so 204800 kB gives 200 MiB. Returns 0 when the line is missing.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Takes rank floor(share * n), clamped to the last value: 200 values at 0.95 give index 190.
    // This is not the rounded p * (n - 1) rule of bench::percentile.
    return values[std::min(values.size() - 1, std::size_t(share * double(values.size())))];
}

// The child: N pages, page i moving fader i + 1 MOVES_PER_SECOND times a
// second; prints each page's last value when done.
int run_pages(const QString &url, int count, int seconds)
{
    const QString code = url.section('#', 1);
    const QString host = url.section('#', 0, 0).replace("http://", "ws://");
    std::vector<std::unique_ptr<QWebSocket>> pages;
    std::vector<int> last(std::size_t(count), -1);
    int admitted = 0;
    for (int i = 0; i < count; ++i) {
        auto page = std::make_unique<QWebSocket>();
        QWebSocket *socket = page.get();
        // Each socket sends hello with the code as soon as it connects.
        QObject::connect(socket, &QWebSocket::connected, [socket, code] {
            socket->sendTextMessage(QStringLiteral(R"({"type":"hello","code":"%1"})").arg(code));
        });
        QObject::connect(
            socket, &QWebSocket::textMessageReceived, [&admitted](const QString &text) {
                // Counts each received text message containing "type":"state". The wait below
                // needs the count to reach the number of pages.
                admitted += text.contains(QLatin1String(R"("type":"state")"));
            });
        socket->open(QUrl(host + "ws"));
        pages.push_back(std::move(page));
    }
    if (!QTest::qWaitFor([&] { return admitted == count; }, 10000)) {
        std::fprintf(stderr, "only %d of %d pages were let in\n", admitted, count);
        return 1;
    }
    // READY tells the parent all pages are in. The parent waits for this line before measuring
    // memory.
    std::puts("READY");
    std::fflush(stdout);
    // Wait for the console's word to start the load.
    std::string go;
    // Blocks until the parent writes a line, so the parent's quiet phase runs with the pages
    // connected but silent.
    std::getline(std::cin, go);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    int tick = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++tick;
        for (int i = 0; i < count; ++i) {
            // Values differ per page and per tick: tick 3 on page 2 gives (21 + 26) % 256 = 47.
            const int value = (tick * 7 + i * 13) % 256;
            last[std::size_t(i)] = value;
            pages[std::size_t(i)]->sendTextMessage(
                QStringLiteral(R"({"type":"move","fader":%1,"value":%2})").arg(i + 1).arg(value));
        }
    });
    // 1000 / 60 is 16 in integer division, so the timer fires every 16 ms.
    timer.start(1000 / MOVES_PER_SECOND);
    QTest::qWait(seconds * 1000);
    timer.stop();
    // The 200 ms pause lets the last sends leave before the values are printed. The parent
    // compares them with the final packet.
    QTest::qWait(200);
    for (const int value : last)
        std::printf("%d ", value);
    std::puts("");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Child mode needs --pages plus three more arguments. Anything else runs the console.
    if (argc >= 5 && QByteArray(argv[1]) == "--pages") {
        QCoreApplication application(argc, argv);
        return run_pages(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    }
    // Offscreen unless the caller chose a platform, so the console runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    test_support::TempDir dir;
    std::ostringstream said;
    artnet::LineLog log(said);
    ui::QtDialogs dialogs;
    // The console's stream is pointed at this loopback receiver through artnet_port.
    bench::PacketArrivals wire;
    App app(AppServices { .paths = storage::make_paths(dir.path()),
        .dialogs = &dialogs,
        .log = &log,
        .artnet_port = wire.port(),
        .remote_port = test_support::free_tcp_port() });
    app.window()->resize(1000, 600);
    app.window()->show();
    remote::RemoteServer &server = *app.remote_server();
    QTest::qWait(500);
    bench::Report report;

    // One page's move to the wire.
    report.section("a page's move to the packet on the wire (loopback)");
    {
        QWebSocket page;
        bool in = false;
        QObject::connect(&page, &QWebSocket::textMessageReceived, [&] { in = true; });
        QObject::connect(&page, &QWebSocket::connected, [&] {
            page.sendTextMessage(
                QStringLiteral(R"({"type":"hello","code":"%1"})").arg(server.code()));
        });
        page.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server.port())));
        (void)QTest::qWaitFor([&] { return in; }, 5000);
        std::vector<double> latencies;
        for (int i = 0; i < 200; ++i) {
            // Values run from 1 to 254 and change with each move, e.g. i = 7 gives 1 + 259 % 254 =
            // 6.
            const int value = 1 + (i * 37) % 254;
            const Clock::time_point sent = Clock::now();
            page.sendTextMessage(
                QStringLiteral(R"({"type":"move","fader":1,"value":%1})").arg(value));
            page.flush();
            // Waits 60 to 76 ms, varying with i, so moves land at different points of the stream's
            // tick.
            QTest::qWait(60 + i % 17);
            for (const auto &packet : wire.packets()) {
                // The first packet after the send whose channel 1 holds the value is the one
                // timed. A move that is never seen adds no latency and lowers the count out of
                // 200.
                if (packet.at > sent && packet.bytes.size() > DATA && packet.bytes[DATA] == value) {
                    latencies.push_back(
                        std::chrono::duration<double, std::milli>(packet.at - sent).count());
                    break;
                }
            }
        }
        const double p95 = percentile(latencies, 0.95);
        report.row({ "move to wire, p95 (median)",
            bench::format(p95, 1, "ms") + " (" + bench::format(percentile(latencies, 0.5), 1, "ms")
                + ")",
            "", std::to_string(latencies.size()) + " of 200 seen", "<= 35 ms (tick + 5)",
            bench::verdict(latencies.size() == 200 && p95 <= 35) });
    }

    // Sixteen pages at 60 moves a second each, against the same run without.
    report.section(std::to_string(seconds) + " s of 16 pages at 60 moves/s each");
    const double rss_before = rss_mib();
    QProcess pages;
    pages.start(QCoreApplication::applicationFilePath(),
        { "--pages",
            server.urls().value(0).replace(QRegularExpression("//[^:/]+:"), "//127.0.0.1:"), "16",
            QString::number(seconds) });
    if (!QTest::qWaitFor([&] { return pages.canReadLine(); }, 15000)
        || pages.readLine().trimmed() != "READY") {
        report.note("the pages did not connect: " + pages.readAllStandardError().toStdString());
        report.print(stdout);
        return 1;
    }
    QTest::qWait(500);
    const double rss_with_pages = rss_mib();
    // Growth spread over 16 pages: 4 MiB more gives 4 * 1024 / 16 = 256 KiB per page.
    report.row({ "memory per connected page",
        bench::format((rss_with_pages - rss_before) * 1024 / 16, 0, "KiB"), "", "", "", "" });

    // Quiet phase: the pages are connected but still waiting for GO, which gives the floor
    // figures.
    const Clock::time_point quiet_from = Clock::now();
    double cpu = process_cpu_seconds();
    QTest::qWait(seconds * 1000);
    // CPU seconds per wall second, so 0.02 shows as 2% of one core.
    const double quiet_cpu = (process_cpu_seconds() - cpu) / seconds;
    const std::vector<double> quiet = wire.intervals(quiet_from, Clock::now());

    const Clock::time_point load_from = Clock::now();
    cpu = process_cpu_seconds();
    pages.write("GO\n");
    // The child's line of last values marks the end of the load. It gets 20 s beyond the load's
    // length.
    if (!QTest::qWaitFor([&] { return pages.canReadLine(); }, (seconds + 20) * 1000)) {
        report.note("the pages never finished");
        report.print(stdout);
        return 1;
    }
    const double load_cpu = (process_cpu_seconds() - cpu) / seconds;
    const std::vector<double> load = wire.intervals(load_from, Clock::now());
    const QStringList last = QString::fromLatin1(pages.readLine()).trimmed().split(' ');
    QTest::qWait(200);
    // The last packet after a 200 ms settle must carry each page's final value on that page's
    // fader.
    const auto final_packet = wire.packets().back().bytes;
    int kept = 0;
    for (int i = 0; i < 16 && i < last.size(); ++i)
        kept += final_packet.at(DATA + std::size_t(i)) == last[i].toInt();
    (void)pages.waitForFinished(5000);

    report.row({ "latest value of each fader on the wire", std::to_string(kept) + " of 16", "", "",
        "16 of 16", bench::verdict(kept == 16) });
    const double quiet_p99 = percentile(quiet, 0.99);
    const double load_p99 = percentile(load, 0.99);
    // Passes when the loaded p99 interval is within 1 ms of the quiet one, either way.
    report.row({ "stream interval p99", bench::format(load_p99, 3, "ms"),
        bench::format(quiet_p99, 3, "ms"), bench::format_difference(load_p99 - quiet_p99, 3, "ms"),
        "within 1 ms", bench::verdict(std::abs(load_p99 - quiet_p99) <= 1.0) });
    report.row({ "console CPU, % of one core", bench::format(load_cpu * 100, 2, "%"),
        bench::format(quiet_cpu * 100, 2, "%"), "", "", "" });
    report.note("the floor column is the same console with the 16 pages connected but still");

    app.on_close();
    report.print(stdout);
    return report.misses() == 0 ? 0 : 1;
}
