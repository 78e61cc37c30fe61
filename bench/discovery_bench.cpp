// The status line's and the receiver search's costs, in-process and
// offscreen:
//   discovery_bench
// Run inside the network namespace of a real node (scripts/bench.sh does so
// with olad where it can), the search part finds that node on port 6454;
// elsewhere it finds a loopback stand-in on a free port.
#include "app.h"
#include "fake_art_net_node.h"
#include "main_window.h"
#include "packet_arrivals.h"
#include "qt_dialogs.h"
#include "receiver_finder.h"
#include "report.h"
#include "status_line.h"
#include "temp_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <ctime>
#include <iostream>
#include <netinet/in.h>
#include <optional>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Counts the calling thread's CPU time alone, so work on other threads stays out of the
// status-line cost.
double thread_cpu_seconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Sorts a copy, then picks index share times count, capped at the last element; e.g. 0.99 of 200
// values picks index 198. An empty list gives 0.
double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(share * double(values.size())))];
}

// The longest a 10 ms timer was late while the event loop ran for `span`.
double loop_lateness_ms(std::chrono::milliseconds span)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 worst = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    // Lateness is the gap since the previous tick minus the 10 ms period; the first tick is
    // measured from 0 at start.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last - 10);
        last = now;
    });
    timer.start(10);
    // qWait runs the event loop, which is what delivers the ticks being timed.
    QTest::qWait(int(span.count()));
    return double(worst);
}

// Spaces the datagrams 1 ms apart on loopback, so 1,000 of them take at least a second.
void send_all(const std::vector<std::vector<std::uint8_t>> &datagrams, int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (const auto &datagram : datagrams) {
        ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&to),
            sizeof to);
        std::this_thread::sleep_for(1ms);
    }
    ::close(fd);
}

std::string ms(double value, int decimals = 2)
{
    return bench::format(value, decimals, "ms");
}

// Measures show_status() by running the same loop once without it and subtracting, after a warm-up
// run whose result is dropped.
void status_line_cost(bench::Report &report, App &app)
{
    report.section("status line (offscreen, in-process)");
    ui::StatusLine &line = *app.status_line();
    constexpr int UPDATES = 2000;
    auto run = [&](bool with_line) {
        const Clock::time_point start = Clock::now();
        const double cpu = thread_cpu_seconds();
        for (int i = 0; i < UPDATES; ++i) {
            // Every update a new text, as while streaming: a repaint each time.
            artnet::OutputStatus status = app.output().status();
            status.packets_sent += std::uint64_t(15 * i + i % 3);
            status.sequence = 1 + i % 255;
            if (with_line)
                line.show_status(status, start + i * ui::StatusLine::UPDATE_INTERVAL);
            QApplication::processEvents();
        }
        return (thread_cpu_seconds() - cpu) / UPDATES;
    };
    run(true); // warm up
    const double bare = run(false);
    const double with_line = run(true);
    const double per_update = std::max(0.0, with_line - bare);
    // CPU seconds per update over the interval; e.g. 10 us per update at 500 ms gives 0.00002,
    // printed as 0.0020 % against the 0.0005 limit.
    const double share = per_update * 1000.0 / double(ui::StatusLine::UPDATE_INTERVAL.count());
    report.row({ "CPU per update (text and repaint)", bench::format(per_update * 1e6, 1, "us"),
        bench::format(bare * 1e6, 1, "us"), "loop without it", "", "" });
    std::ostringstream percent;
    percent.precision(4);
    percent << std::fixed << share * 100 << " %";
    report.row({ "share of one core at 2 updates/s", percent.str(), "", "", "<= 0.05 %",
        bench::verdict(share <= 0.0005) });
}

// Clicks the find button five times, closing any earlier finder first, and keeps the worst time to
// the first listed item and to the end of the search.
void search_time(bench::Report &report, App &app, bool real_node)
{
    report.section(real_node ? "search, one real node (olad, its own namespace)"
                             : "search, one loopback node");
    QPushButton *find = app.window()->findChild<QPushButton *>("find_receivers");
    double worst_listed = 0;
    double worst_done = 0;
    constexpr int SEARCHES = 5;
    for (int i = 0; i < SEARCHES; ++i) {
        if (ui::ReceiverFinder *finder = app.finder())
            finder->close();
        const Clock::time_point click = Clock::now();
        QTest::mouseClick(find, Qt::LeftButton);
        ui::ReceiverFinder *finder = app.finder();
        Clock::time_point listed {};
        (void)QTest::qWaitFor(
            [&] {
                if (listed == Clock::time_point {} && finder->list()->topLevelItemCount() > 0)
                    listed = Clock::now();
                return !finder->searching();
            },
            10000);
        const Clock::time_point done = Clock::now();
        // A search that lists nothing sets the worst to 1e9 ms, so the 3200 ms check is bound to
        // fail.
        if (listed == Clock::time_point {}) {
            report.note("search " + std::to_string(i + 1)
                + " listed nothing: " + finder->message().toStdString());
            worst_listed = 1e9;
            continue;
        }
        worst_listed = std::max(
            worst_listed, std::chrono::duration<double, std::milli>(listed - click).count());
        worst_done =
            std::max(worst_done, std::chrono::duration<double, std::milli>(done - click).count());
    }
    report.row({ "click to node listed, worst of 5", ms(worst_listed), "", "", "<= 3200 ms",
        bench::verdict(worst_listed <= 3200) });
    report.row({ "click to search over, worst of 5", ms(worst_done), "", "", "", "" });
}

// Compares the stream's packet intervals and the event loop's lateness over 3 s idle with 3 s of a
// search under a flood of 1,000 junk datagrams.
void junk_during_search(bench::Report &report, App &app, bench::PacketArrivals &arrivals, int port)
{
    report.section("1,000 junk datagrams during a search");
    const Clock::time_point quiet_from = Clock::now();
    const double quiet_lateness = loop_lateness_ms(3s);
    const std::vector<double> quiet = arrivals.intervals(quiet_from, Clock::now());

    // Junk of every kind, aimed at the search's port while it listens.
    std::vector<std::vector<std::uint8_t>> junk;
    for (int i = 0; i < 1000; ++i) {
        // Every seventh datagram is 3000 bytes and the rest run from 10 to 309 bytes of 0x41.
        // Every third begins with the Art-Net text, with its terminating zero, since 8 bytes are
        // copied.
        std::vector<std::uint8_t> datagram(std::size_t(i % 7 == 0 ? 3000 : 10 + i % 300), 0x41);
        if (i % 3 == 0)
            std::copy_n("Art-Net", 8, datagram.begin());
        junk.push_back(std::move(datagram));
    }
    QTest::mouseClick(app.window()->findChild<QPushButton *>("find_receivers"), Qt::LeftButton);
    const Clock::time_point busy_from = Clock::now();
    // The flood starts 100 ms after the click, so it arrives while the search listens, and it runs
    // on its own thread while this one times the loop.
    std::thread flooder([&] {
        std::this_thread::sleep_for(100ms);
        send_all(junk, port);
    });
    const double busy_lateness = loop_lateness_ms(3s);
    flooder.join();
    (void)QTest::qWaitFor([&] { return !app.finder()->searching(); }, 10000);
    const std::vector<double> busy = arrivals.intervals(busy_from, Clock::now());

    const double quiet_p99 = percentile(quiet, 0.99);
    const double busy_p99 = percentile(busy, 0.99);
    // Pass when the busy p99 stays within 0.5 ms of the quiet p99, in either direction.
    report.row({ "stream interval p99", ms(busy_p99, 3), ms(quiet_p99, 3),
        bench::format_difference(busy_p99 - quiet_p99, 3, "ms"), "within 0.5 ms",
        bench::verdict(std::abs(busy_p99 - quiet_p99) <= 0.5) });
    report.row({ "event loop, worst lateness", ms(busy_lateness, 0), ms(quiet_lateness, 0),
        bench::format_difference(busy_lateness - quiet_lateness, 0, "ms"), "", "" });
    report.note("floor column: the same console in the 3 s before, without a search");
    report.note("the window said: " + app.finder()->message().toStdString());
}

} // namespace

// Defaults to the offscreen platform unless one is set. With the peer-namespace variable set, the
// search aims at the real node on ARTNET_PORT. Otherwise a fake node answers on a free loopback
// port, and the search targets 127.255.255.255.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bool real_node = !qEnvironmentVariableIsEmpty("QUENDAL_PEER_NAMESPACE");
    const int port = real_node ? artnet::ARTNET_PORT : test_support::free_udp_port();
    std::optional<test_support::FakeArtNetNode> stand_in;
    if (!real_node)
        stand_in.emplace(
            port, test_support::poll_reply_bytes("Stand-in", "Loopback stand-in", { 0 }));

    test_support::TempDir dir;
    std::ostringstream said;
    artnet::LineLog log(said);
    ui::QtDialogs dialogs;
    bench::PacketArrivals arrivals;
    std::vector<std::string> targets;
    if (!real_node)
        targets.push_back("127.255.255.255");
    // The app streams to the PacketArrivals port, where packet timing is recorded, while discovery
    // uses `port` and the targets chosen above.
    App app(AppServices { .paths = storage::make_paths(dir.path()),
        .dialogs = &dialogs,
        .log = &log,
        .artnet_port = arrivals.port(),
        .discovery_port = port,
        .discovery_targets = targets });
    app.window()->resize(1000, 600);
    app.window()->show();
    // Half a second of event loop lets the window show and settle before anything is measured.
    QTest::qWait(500);

    bench::Report report;
    status_line_cost(report, app);
    search_time(report, app, real_node);
    junk_during_search(report, app, arrivals, port);
    app.on_close();
    report.print(stdout);
    // Exits with 1 when any row missed its target.
    return report.misses() == 0 ? 0 : 1;
}
