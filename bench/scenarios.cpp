/*
 * Runs the benchmark scenarios. Each one starts the console and floor_sender as a Pair and waits
 * for their first packets. After a warm-up it measures one or more phases, then adds stream,
 * start-up, memory and stop rows to the shared Report and stops both processes. The busy-GUI
 * scenario drives the console through Xvfb while it measures. The slow-resolver scenario runs as
 * root: it binds a scratch resolv.conf over /etc/resolv.conf in a private mount namespace and
 * points it at a Python resolver that answers late or never. Steps that cannot run leave a note
 * saying why.
 */
#include "scenarios.h"

#include "gui_driving.h"
#include "streaming.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace bench {

namespace {

// The first half second after the first packet is start-up, not streaming.
constexpr auto WARM_UP = 500ms;
// Key presses measured in each key-press run.
constexpr int KEY_PRESSES = 20;
constexpr const char *HOST_NAME = "node.test";

// Rounds to whole seconds: 20.0 gives "20 s".
std::string seconds_text(double seconds)
{
    return format(seconds, 0, "s");
}

// Returns the final lines of text joined by '|', so a log fits on one note line. It searches for
// one newline more than count, which passes over a trailing newline. For "a\nb\nc\n" and count 1
// the search stops at the newline after "b", so the tail is "c|". Without a trailing newline one
// extra line comes back. If there are too few newlines, the whole text is used.
std::string last_lines(const std::string &text, int count)
{
    std::size_t at = text.size();
    for (int i = 0; i <= count && at != std::string::npos && at > 0; ++i)
        at = text.rfind('\n', at - 1);
    std::string tail = text.substr(at == std::string::npos ? 0 : at + 1);
    for (auto &c : tail)
        if (c == '\n')
            c = '|';
    // Empty output reads "(nothing)" rather than leaving the note blank.
    return tail.empty() ? "(nothing)" : tail;
}

int count_lines_with(const std::string &text, const std::string &what)
{
    // Counts the lines that contain `what` anywhere; a line counts at most once, however often it
    // matches.
    int count = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        count += line.find(what) != std::string::npos ? 1 : 0;
    return count;
}

void not_streaming(Report &report, Pair &pair, std::chrono::milliseconds waited)
{
    // Integer division: 15000 ms shows as "15 s".
    const std::string limit = std::to_string(waited.count() / 1000) + " s";
    if (!pair.console_first)
        report.note("no packet from the console within " + limit
            + "; the rest of this scenario is skipped. Its output: "
            + last_lines(pair.console_output(), 3));
    // Pair::wait_for_first always gives floor_sender 2000 ms, which is why this text is fixed.
    if (!pair.floor_first)
        report.note("no packet from floor_sender within 2 s; the rest of this scenario is skipped");
    progress("no packets; scenario skipped");
}

void stop_pair(Report &report, Pair &pair, std::optional<double> exit_goal_ms)
{
    // Stops the console first, then the floor; each stop can wait several seconds for its process
    // to exit.
    const Stop console = stop(pair.console(), pair.console_log);
    const Stop floor = stop(pair.floor(), pair.floor_log);
    add_stop_rows(report, console, floor, exit_goal_ms);
}

// True once something listens on UDP `address`:`port` (in this network
// namespace), read from /proc so nothing is sent to find out.
bool udp_bound(const std::string &address, int port)
{
    in_addr raw {};
    ::inet_pton(AF_INET, address.c_str(), &raw);
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "%08X:%04X", raw.s_addr, static_cast<unsigned>(port));
    std::ifstream in("/proc/net/udp");
    std::string line;
    while (std::getline(in, line))
        if (line.find(wanted) != std::string::npos)
            return true;
    return false;
}

// Polls every 20 ms until the port is bound or the limit passes. It checks once before the first
// sleep, so a port that is already bound returns at once.
bool wait_bound(const std::string &address, int port, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!udp_bound(address, port)) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Where the test resolver comes from and where it listens: the interpreter, the script, the
// scratch resolv.conf and the loopback address chosen for port 53.
struct ResolverSetup
{
    std::filesystem::path python;
    std::filesystem::path script;
    std::filesystem::path resolv_conf;
    std::string nameserver;
};

// Starts the resolver script with Python, bound to the chosen nameserver. Its query log goes to
// `log` and its own output to log + ".out"; the mode arguments go at the end. Returns null when
// nothing listens on port 53 within 5 s.
std::unique_ptr<Child> start_resolver(const ResolverSetup &setup,
    const std::vector<std::string> &mode, const std::filesystem::path &log)
{
    std::vector<std::string> argv { setup.python.string(), setup.script.string(), "--bind",
        setup.nameserver, "--log", log.string() };
    argv.insert(argv.end(), mode.begin(), mode.end());
    SpawnOptions options;
    options.output = log.string() + ".out";
    auto resolver = std::make_unique<Child>(argv, options);
    if (!wait_bound(setup.nameserver, 53, 5000ms))
        return nullptr;
    return resolver;
}

// Runs one slow-resolver pass. The console streams to HOST_NAME, so its packets are expected in
// resolved_log at the address the resolver answers with. With `never` false, every answer comes a
// second late. With `never` true, the name resolves once and then the resolver stops answering.
void resolver_phase(Bench &bench, const ResolverSetup &setup, const XServer *x, bool never)
{
    Report &report = bench.report;
    const std::string label = never ? "never" : "delay 1 s";
    // A one-second timeout would race the one-second answer and mostly
    // lose it: the late answer must still be taken. With no answer at all,
    // one second bounds each look-up.
    const int timeout = never ? 1 : 2;
    report.section(never ? "slow resolver, answers once, then never (console -> 127.0.0.10)"
                         : "slow resolver, every answer 1 s late (console -> 127.0.0.10)");
    report.note("address \"" + std::string(HOST_NAME) + "\"; resolv.conf: nameserver "
        + setup.nameserver + ", options timeout:" + std::to_string(timeout) + " attempts:1");
    // Sets this phase's timeout in the scratch resolv.conf; the file first written in
    // run_slow_resolver holds only the nameserver.
    write_text(setup.resolv_conf,
        "nameserver " + setup.nameserver + "\noptions timeout:" + std::to_string(timeout)
            + " attempts:1\n");

    const auto log = bench.scratch.path() / (never ? "queries-first.log" : "queries-delay.log");
    auto resolver = start_resolver(setup, { "--delay", never ? "0" : "1" }, log);
    if (!resolver) {
        report.note(
            "skipped: slow-resolver.py did not listen on " + setup.nameserver + ":53 within 5 s");
        return;
    }
    progress("resolver (" + label + "): starting");
    Pair pair(bench.options, bench.resolved_log, bench.floor_log, HOST_NAME, x);
    // The wait is 15 s here, against 10 s in the numeric-address scenarios, because the first
    // packet depends on a name look-up.
    if (!pair.wait_for_first(15000ms)) {
        not_streaming(report, pair, 15000ms);
        return;
    }

    auto counted_log = log;
    // In never mode the first resolver answers at once (--delay 0), so streaming can start. It is
    // then replaced by one started with --never, and that one's query log is the one counted at
    // the end.
    if (never) {
        resolver->signal(SIGTERM);
        resolver->wait(2000ms);
        counted_log = bench.scratch.path() / "queries-never.log";
        resolver = start_resolver(setup, { "--never" }, counted_log);
        if (!resolver) {
            report.note("skipped: the never-answering resolver did not listen within 5 s");
            return;
        }
        report.note("the name was resolved once, then the resolver was replaced by one that "
                    "never answers");
    }
    std::this_thread::sleep_for(WARM_UP);

    progress("resolver (" + label + "): streaming " + seconds_text(bench.options.seconds));
    const Phase phase = measure(pair, bench.options.seconds);
    // This scenario sets a single stream goal; the other three are empty.
    add_stream_rows(report, "", phase, { std::nullopt, 0.1, std::nullopt, std::nullopt });

    if (x) {
        progress("resolver (" + label + "): key presses");
        XInput input(*x,
            bench.scratch.path() / ("xdotool-" + std::string(never ? "never" : "delay") + ".log"));
        std::string why;
        if (const auto screen = find_console(*x, input, why))
            add_key_rows(
                report, "", measure_key_presses(*x, input, pair.console_log, *screen, KEY_PRESSES));
        else
            report.note("key presses skipped: cannot find the widgets: " + why);
    }
    // Start-up is reported with no goal here, while the exit row below has a 1100 ms goal.
    add_startup_rows(report, pair, std::nullopt);
    add_rss_rows(report, pair);
    stop_pair(report, pair, 1100.0);

    // Counts the query-log lines that name HOST_NAME and the console output lines that contain
    // "Send error".
    report.note(std::to_string(count_lines_with(read_text(counted_log), HOST_NAME))
        + " look-up(s) reached the resolver" + (never ? " after the switch" : "")
        + "; the console printed "
        + std::to_string(count_lines_with(pair.console_output(), "Send error"))
        + " \"Send error\" line(s)");
    resolver->signal(SIGTERM);
    resolver->wait(2000ms);
}

} // namespace

// Needs an exact match of one comma-separated item: "idle,gui" wants "gui" but not "gu".
bool Options::wants(const std::string &name) const
{
    std::istringstream names(scenarios);
    std::string one;
    while (std::getline(names, one, ','))
        if (one == name)
            return true;
    return false;
}

Bench::Bench(const Options &options_, PacketLog &console_log_, PacketLog &floor_log_,
    PacketLog &resolved_log_)
    : options(options_)
    , console_log(console_log_)
    , floor_log(floor_log_)
    , resolved_log(resolved_log_)
{ }

// Starts Xvfb on the first call only. Later calls return the same server, or null, and always copy
// the first attempt's failure reason into `why`.
XServer *Bench::x(std::string &why)
{
    if (!_x_tried) {
        _x_tried = true;
        progress("starting Xvfb");
        _x = XServer::start(scratch.path() / "xvfb.log", _x_why);
    }
    why = _x_why;
    return _x.get();
}

void run_idle(Bench &bench)
{
    Report &report = bench.report;
    report.section("idle: headless, numeric address (console -> 127.0.0.1, floor -> 127.0.0.2)");
    progress("idle: streaming " + seconds_text(bench.options.seconds));
    Pair pair(bench.options, bench.console_log, bench.floor_log, CONSOLE_ADDRESS, nullptr);
    // Both processes must send within the limit, or the scenario ends with notes and no rows.
    if (!pair.wait_for_first(10000ms)) {
        not_streaming(report, pair, 10000ms);
        return;
    }
    std::this_thread::sleep_for(WARM_UP);
    const Phase phase = measure(pair, bench.options.seconds);
    // This scenario sets three goals, more than any other stream phase.
    add_stream_rows(report, "", phase, { 0.05, std::nullopt, 0.3, 1.2 });
    add_startup_rows(report, pair, 250.0);
    add_rss_rows(report, pair);
    stop_pair(report, pair, std::nullopt);
}

void run_busy_gui(Bench &bench)
{
    Report &report = bench.report;
    report.section("busy GUI: under Xvfb, numeric address (console -> 127.0.0.1)");
    std::string why;
    XServer *x = bench.x(why);
    if (!x) {
        report.note("skipped: " + why);
        progress("gui: skipped: " + why);
        return;
    }
    Pair pair(bench.options, bench.console_log, bench.floor_log, CONSOLE_ADDRESS, x);
    if (!pair.wait_for_first(10000ms)) {
        not_streaming(report, pair, 10000ms);
        return;
    }
    XInput input(*x, bench.scratch.path() / "xdotool-gui.log");
    const auto screen = find_console(*x, input, why);

    progress("gui: quiet " + seconds_text(bench.options.seconds));
    const Phase quiet = measure(pair, bench.options.seconds);
    add_stream_rows(report, "quiet", quiet, { 0.05, std::nullopt, 0.3, std::nullopt });

    if (!screen) {
        report.note("load and key presses skipped: cannot find the widgets: " + why);
    } else {
        progress("gui: dragging a fader and opening the slider editor for "
            + seconds_text(bench.options.seconds));
        LoadCounts counts;
        // The drive callback runs inside the measured window and is given its end time, so the
        // load can stop by then.
        const Phase loaded = measure(pair, bench.options.seconds,
            [&](std::int64_t until) { drive_busy_gui(*x, input, *screen, until, counts); });
        add_stream_rows(
            report, "loaded", loaded, { std::nullopt, std::nullopt, 0.5, std::nullopt });
        int changes = 0;
        // Counts packets whose channel 1 differs from the packet before, which shows whether the
        // drag reached the stream; values 0, 5, 5 give 1 change in 3 packets.
        const auto packets = pair.console_log.between(loaded.from_ns, loaded.to_ns);
        for (std::size_t i = 1; i < packets.size(); ++i)
            changes += packets[i].channels[0] != packets[i - 1].channels[0] ? 1 : 0;
        report.note("load: " + std::to_string(counts.drags) + " drags of fader 1 ("
            + std::to_string(counts.moves) + " moves), slider editor opened "
            + std::to_string(counts.editor_opened) + " and closed "
            + std::to_string(counts.editor_closed) + " times; channel 1 changed in "
            + std::to_string(changes) + " of " + std::to_string(packets.size()) + " packets");
        if (!counts.problem.empty())
            report.note("load stopped early: " + counts.problem);

        progress("gui: key presses");
        // The drag may leave the knob a step away from where it was.
        if (const auto again = find_console(*x, input, why))
            add_key_rows(report, "numeric address",
                measure_key_presses(*x, input, pair.console_log, *again, KEY_PRESSES));
        else
            report.note("key presses skipped: cannot find the widgets: " + why);
    }
    add_startup_rows(report, pair, 250.0);
    add_rss_rows(report, pair);
    stop_pair(report, pair, std::nullopt);
}

void run_slow_resolver(Bench &bench)
{
    Report &report = bench.report;
    auto skip = [&](const std::string &why) {
        report.section("slow resolver");
        report.note("skipped: " + why);
        progress("resolver: skipped: " + why);
    };
    // Root is needed for unshare(CLONE_NEWNS), the mounts and binding port 53.
    if (::geteuid() != 0)
        return skip("needs root: a private mount namespace for /etc/resolv.conf and port 53");
    if (!std::filesystem::exists(bench.options.resolver))
        return skip(bench.options.resolver.string() + " not found (--resolver PATH)");
    ResolverSetup setup;
    setup.script = bench.options.resolver;
    if (std::filesystem::exists("/usr/bin/python3"))
        setup.python = "/usr/bin/python3";
    else if (const auto python = find_program("python3"))
        setup.python = *python;
    else
        return skip("python3 is not installed");
    // Where a local caching resolver already sits on the usual address,
    // another loopback address serves as well.
    for (const char *candidate : { "127.0.0.53", "127.0.0.153" }) {
        if (!udp_bound(candidate, 53)) {
            setup.nameserver = candidate;
            break;
        }
    }
    if (setup.nameserver.empty())
        return skip("port 53 is taken on 127.0.0.53 and 127.0.0.153");

    // Only this process and its children see the test resolver; the
    // machine's own resolv.conf is untouched.
    if (::unshare(CLONE_NEWNS) != 0)
        return skip(std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno));
    // Making / recursively private stops the bind mount below from spreading to the host's mount
    // namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return skip(std::string("making / private: ") + std::strerror(errno));
    setup.resolv_conf = bench.scratch.path() / "resolv.conf";
    // Only the nameserver for now; each resolver_phase rewrites the file with its own options.
    write_text(setup.resolv_conf, "nameserver " + setup.nameserver + "\n");
    if (::mount(setup.resolv_conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return skip(std::string("bind-mounting resolv.conf: ") + std::strerror(errno));

    std::string why;
    // Xvfb is optional here: without it both passes still run, and only key presses are skipped.
    const XServer *x = bench.x(why);
    resolver_phase(bench, setup, x, false);
    if (!x)
        report.note("key presses skipped: " + why);
    // The late-answer pass always runs before the never-answering pass.
    resolver_phase(bench, setup, x, true);
    if (!x)
        report.note("key presses skipped: " + why);
}

} // namespace bench
