/*
 * Runs the console and floor_sender side by side and turns what their receivers logged into report
 * rows. Pair prepares a scratch directory with a copy of the console and its settings, starts both
 * processes and records each one's first packet. measure samples CPU time around a wall-clock
 * window, can drive load inside it, and computes stream figures from the packets logged in that
 * window. stop sends SIGTERM, falls back to SIGKILL, and checks whether the last packet after the
 * signal was all zero. The add_*_rows functions set the console's figures beside the floor's and
 * give verdicts against goals.
 */
#include "streaming.h"

#include "scenarios.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;

namespace bench {

namespace {

std::string settings_json(const std::string &address)
{
    // Placed at the screen's corner, unmaximised, so the widgets are where
    // a screenshot finds them; the colours make them easy to tell apart.
    return "{\n  \"ip\": \"" + address
        + "\",\n  \"maximized\": false,\n  \"geometry\": \"1000x700+0+0\",\n"
          "  \"colorBackground\": \"#000000\",\n  \"colorAccent\": \"#00c000\",\n"
          "  \"colorText\": \"#ffffff\"\n}\n";
}

// Writes POSITIONS as a JSON array: {0, 255} gives "[0, 255]\n". Pair also passes the same values
// to floor_sender as arguments.
std::string positions_json()
{
    std::string text = "[";
    for (std::size_t i = 0; i < POSITIONS.size(); ++i)
        text += (i ? ", " : "") + std::to_string(POSITIONS[i]);
    return text + "]\n";
}

// Time on a CPU of the whole process. The process's CPU-time clock is the
// run time schedstat shows, summed over every thread including those that
// already ended; /proc/<pid>/schedstat alone counts the main thread only.
std::optional<double> cpu_seconds(pid_t pid)
{
    clockid_t clock {};
    timespec used {};
    // Seconds from the clock: tv_sec 3 and tv_nsec 250000000 give 3.25.
    if (::clock_getcpuclockid(pid, &clock) == 0 && ::clock_gettime(clock, &used) == 0)
        return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;

    // Without that clock, the live threads' schedstat lines.
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
    double on_cpu_ns = 0;
    bool any = false;
    // increment(error) ends the loop on an error instead of throwing.
    for (; !error && tasks != std::filesystem::directory_iterator(); tasks.increment(error)) {
        std::ifstream in(tasks->path() / "schedstat");
        double ns = 0;
        // Reads the first schedstat field, on-CPU time in nanoseconds; a thread whose file cannot
        // be read is left out.
        if (in >> ns) {
            on_cpu_ns += ns;
            any = true;
        }
    }
    // Null when no thread could be read at all, for example when the process has gone.
    if (!any)
        return std::nullopt;
    return on_cpu_ns / 1e9;
}

std::optional<double> cpu_percent(
    std::optional<double> before, std::optional<double> after, std::int64_t wall_ns)
{
    if (!before || !after || wall_ns <= 0)
        return std::nullopt;
    // For example, 0.5 s of CPU over 20 s of wall time gives 2.5%; with several threads busy the
    // result can go past 100.
    return (*after - *before) / (static_cast<double>(wall_ns) / 1e9) * 100.0;
}

std::optional<double> startup_ms(const std::optional<Packet> &first, const Child &process)
{
    if (!first)
        return std::nullopt;
    return static_cast<double>(first->at_ns - process.started_ns) / 1e6;
}

// No status means the process did not exit in time and was killed.
std::string exit_text(const Stop &stop)
{
    if (!stop.status)
        return "killed";
    std::string text = format(stop.exit_ms, 0, "ms");
    if (*stop.status != 0)
        text += " (status " + std::to_string(*stop.status) + ")";
    return text;
}

} // namespace

Pair::Pair(const Options &options, PacketLog &console_log_, PacketLog &floor_log_,
    const std::string &console_address, const XServer *x)
    : console_log(console_log_), floor_log(floor_log_)
{
    // The console keeps its data files beside its executable.
    const auto executable = _dir.path() / "quendal";
    std::filesystem::copy_file(options.quendal, executable);
    write_text(_dir.path() / "settings.json", settings_json(console_address));
    write_text(_dir.path() / "positions.json", positions_json());

    SpawnOptions console_options;
    console_options.output = _dir.path() / "output.log";
    // Headless by default; with an X server, its environment replaces this list and the xcb
    // platform is chosen.
    console_options.env = { "QT_QPA_PLATFORM=offscreen" };
    if (x) {
        console_options.env = x->env();
        console_options.env.push_back("QT_QPA_PLATFORM=xcb");
    }
    std::vector<std::string> floor_argv { options.floor.string(), floor_log.address() };
    for (int value : POSITIONS)
        floor_argv.push_back(std::to_string(value));
    SpawnOptions floor_options;
    floor_options.output = _dir.path() / "floor.log";

    // floor_sender is started before the console.
    _floor = std::make_unique<Child>(floor_argv, floor_options);
    _console =
        std::make_unique<Child>(std::vector<std::string> { executable.string() }, console_options);
}

bool Pair::wait_for_first(std::chrono::milliseconds limit)
{
    const auto any = [](const Packet &) { return true; };
    // Both waits count from each process's own start. The console uses the caller's limit and the
    // floor a fixed 2 s. Both always run, even when the first fails, so not_streaming can report
    // each side.
    console_first = console_log.wait_for(_console->started_ns, any, limit);
    floor_first = floor_log.wait_for(_floor->started_ns, any, 2000ms);
    return console_first && floor_first;
}

std::string Pair::console_output() const
{
    return read_text(_dir.path() / "output.log");
}

Phase measure(Pair &pair, double seconds, const std::function<void(std::int64_t until_ns)> &drive)
{
    Phase phase;
    const auto console_before = cpu_seconds(pair.console().pid());
    const auto floor_before = cpu_seconds(pair.floor().pid());
    phase.from_ns = realtime_ns();
    const std::int64_t until = phase.from_ns + static_cast<std::int64_t>(seconds * 1e9);
    // drive may use the window up to `until`; any time left is slept, so the phase lasts at least
    // `seconds` even if drive returns early.
    if (drive)
        drive(until);
    const std::int64_t left = until - realtime_ns();
    if (left > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(left));
    phase.to_ns = realtime_ns();
    const auto console_after = cpu_seconds(pair.console().pid());
    const auto floor_after = cpu_seconds(pair.floor().pid());

    // Figures use the span actually measured, which is longer than asked for if drive overran.
    const std::int64_t wall = phase.to_ns - phase.from_ns;
    phase.console.stream = stream_figures(
        pair.console_log.between(phase.from_ns, phase.to_ns), phase.from_ns, phase.to_ns);
    phase.floor.stream = stream_figures(
        pair.floor_log.between(phase.from_ns, phase.to_ns), phase.from_ns, phase.to_ns);
    phase.console.cpu_percent = cpu_percent(console_before, console_after, wall);
    phase.floor.cpu_percent = cpu_percent(floor_before, floor_after, wall);
    return phase;
}

Stop stop(Child &process, PacketLog &log)
{
    Stop result;
    const std::int64_t signalled = realtime_ns();
    process.signal(SIGTERM);
    // Status is empty when the process has not exited within 5 s.
    result.status = process.wait(5000ms);
    if (result.status) {
        // Time from just before SIGTERM to the recorded end of the process.
        result.exit_ms = static_cast<double>(process.ended_ns - signalled) / 1e6;
    } else {
        process.signal(SIGKILL);
        process.wait(2000ms);
    }
    // Loopback delivers at once; this only lets the logging thread catch up.
    std::this_thread::sleep_for(100ms);
    const auto last = log.last();
    // Counts as a blackout only if the last logged packet arrived at or after the signal and was
    // all zero; a stream that stopped earlier counts as missing.
    result.blackout = last && last->at_ns >= signalled && last->all_zero;
    return result;
}

// VmHWM is given in kB: "VmHWM:   20480 kB" gives 20.0 MiB. stod skips the leading spaces and
// stops at " kB". The process must still be running for its status file to exist.
std::optional<double> peak_rss_mib(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return std::nullopt;
}

void add_stream_rows(
    Report &report, const std::string &label, const Phase &phase, const StreamGoals &goals)
{
    const StreamFigures &c = phase.console.stream;
    const StreamFigures &f = phase.floor.stream;
    const std::string prefix = label.empty() ? "" : label + ": ";

    Row rate { prefix + "packets per second", format(c.per_second, 2, ""),
        format(f.per_second, 2, ""), "", "", "" };
    // The ratio is shown only when the floor rate is positive, which also rules out dividing by
    // zero.
    if (f.per_second > 0)
        rate.versus = format(c.per_second / f.per_second, 3, "x");
    report.row(rate);

    struct Interval
    {
        const char *name;
        std::optional<double> console;
        std::optional<double> floor;
        std::optional<double> over;
        std::optional<double> within;
    };
    const Interval intervals[] = {
        { "interval median", c.median_ms, f.median_ms, goals.median_over_floor_ms,
            goals.median_within_ms },
        { "interval p99", c.p99_ms, f.p99_ms, goals.p99_over_floor_ms, std::nullopt },
        { "interval max", c.max_ms, f.max_ms, std::nullopt, std::nullopt },
    };
    for (const auto &i : intervals) {
        Row row { prefix + i.name, format(i.console, 3, "ms"), format(i.floor, 3, "ms"), "", "",
            "" };
        if (i.console && i.floor)
            row.versus = format_difference(*i.console - *i.floor, 3, "ms");
        // A within-goal takes precedence over an over-goal and is symmetric: console 1.02 ms
        // against floor 1.00 ms with a 0.05 ms goal is ok.
        if (i.within) {
            row.goal = "within floor +- " + format(i.within, 2, "ms");
            row.verdict =
                verdict(i.console && i.floor && std::fabs(*i.console - *i.floor) <= *i.within);
        } else if (i.over) {
            row.goal = "<= floor + " + format(i.over, 2, "ms");
            // One-sided: console 1.3 ms against floor 1.0 ms with a 0.3 ms allowance is ok, and
            // 1.31 ms misses.
            row.verdict = verdict(i.console && i.floor && *i.console <= *i.floor + *i.over);
        }
        report.row(row);
    }

    Row cpu { prefix + "cpu, % of one core", format(phase.console.cpu_percent, 2, "%"),
        format(phase.floor.cpu_percent, 2, "%"), "", "", "" };
    const auto cc = phase.console.cpu_percent;
    const auto fc = phase.floor.cpu_percent;
    // For example, 3.0% against 1.5% gives "2.00 x"; no ratio is shown when floor CPU is zero.
    if (cc && fc && *fc > 0)
        cpu.versus = format(*cc / *fc, 2, "x");
    if (goals.cpu_ratio) {
        cpu.goal = "<= " + format(goals.cpu_ratio, 1, "x floor");
        // A missing CPU figure on either side counts as a miss.
        cpu.verdict = verdict(cc && fc && *cc <= *goals.cpu_ratio * *fc);
    }
    report.row(cpu);
}

void add_startup_rows(Report &report, Pair &pair, std::optional<double> goal_ms)
{
    const auto console = startup_ms(pair.console_first, pair.console());
    const auto floor = startup_ms(pair.floor_first, pair.floor());
    Row row { "exec to first packet", format(console, 1, "ms"), format(floor, 1, "ms"), "", "",
        "" };
    if (console && floor)
        row.versus = format_difference(*console - *floor, 1, "ms");
    if (goal_ms) {
        row.goal = "<= " + format(goal_ms, 0, "ms");
        row.verdict = verdict(console && *console <= *goal_ms);
    }
    report.row(row);
}

void add_rss_rows(Report &report, Pair &pair)
{
    const auto console = peak_rss_mib(pair.console().pid());
    const auto floor = peak_rss_mib(pair.floor().pid());
    Row row { "peak rss (VmHWM)", format(console, 1, "MiB"), format(floor, 1, "MiB"), "",
        "<= 30 MiB", verdict(console && *console <= 30.0) };
    if (console && floor)
        row.versus = format_difference(*console - *floor, 1, "MiB");
    report.row(row);
}

void add_stop_rows(
    Report &report, const Stop &console, const Stop &floor, std::optional<double> goal_ms)
{
    Row exit_row { "SIGTERM to exit", exit_text(console), exit_text(floor), "", "", "" };
    if (console.exit_ms && floor.exit_ms)
        exit_row.versus = format_difference(*console.exit_ms - *floor.exit_ms, 0, "ms");
    if (goal_ms) {
        exit_row.goal = "<= " + format(*goal_ms, 0, "ms");
        exit_row.verdict = verdict(console.exit_ms && *console.exit_ms <= *goal_ms);
    }
    report.row(exit_row);
    // Only the console's blackout is judged; the floor's is shown for comparison.
    report.row({ "blackout (all-zero last packet)", console.blackout ? "arrived" : "missing",
        floor.blackout ? "arrived" : "missing", "", "arrives", verdict(console.blackout) });
}

void progress(const std::string &text)
{
    std::fprintf(stderr, "stream_bench: %s\n", text.c_str());
    // Flushed at once so progress lines appear while the run goes on, before the table printed at
    // the end.
    std::fflush(stderr);
}

} // namespace bench
