// Streams the built console for a while beside floor_sender, a bare loop
// doing the same work, each to a loopback receiver of its own, and reports
// every figure of the console next to the floor's: packets per second,
// inter-packet interval median, p99 and max, CPU in percent of one core,
// peak RSS, exec to first packet, close-to-exit time and the blackout.
//
//   stream_bench [seconds] [path/to/quendal] [--scenarios idle,gui,resolver]
//                [--floor PATH] [--resolver PATH]
//
// Scenarios:
//   idle      headless, numeric address
//   gui       under Xvfb: quiet, then with a fader dragged and the slider
//             editor opened and closed over and over; then key presses
//   resolver  the address is a host name whose look-ups are answered a
//             second late, or never after a first good answer (needs root)
//
// Receivers: console on 127.0.0.1 (127.0.0.10 when it resolves a name),
// floor on 127.0.0.2, all on port 6454. Scenarios that cannot run say why
// and are skipped. The whole run is bounded by a watchdog.

#include "bench_process.h"
#include "packet_log.h"
#include "report.h"
#include "scenarios.h"
#include "streaming.h"
#include "x_session.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

using namespace bench;

namespace {

void usage()
{
    std::fprintf(stderr,
        "usage: stream_bench [seconds] [path/to/quendal] [--scenarios idle,gui,resolver]\n"
        "                    [--floor PATH] [--resolver PATH]\n");
}

std::optional<Options> parse(int argc, char **argv)
{
    Options options;
    options.quendal = QUENDAL_EXE;
    options.floor = FLOOR_SENDER_EXE;
    options.resolver = RESOLVER_SCRIPT;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--scenarios" && has_value) {
            options.scenarios = argv[++i];
        } else if (arg == "--floor" && has_value) {
            options.floor = argv[++i];
        } else if (arg == "--resolver" && has_value) {
            options.resolver = argv[++i];
        } else if (arg.rfind("--", 0) != 0 && positional == 0) {
            ++positional;
            options.seconds = std::atof(arg.c_str());
            if (options.seconds < 1)
                return std::nullopt;
        } else if (arg.rfind("--", 0) != 0 && positional == 1) {
            ++positional;
            options.quendal = arg;
        } else {
            // An unknown option, a missing value or a third argument.
            return std::nullopt;
        }
    }
    std::istringstream names(options.scenarios);
    std::string name;
    while (std::getline(names, name, ','))
        if (name != "idle" && name != "gui" && name != "resolver")
            return std::nullopt;
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    const auto options = parse(argc, argv);
    if (!options) {
        usage();
        return 2;
    }
    for (const auto &program : { options->quendal, options->floor }) {
        if (!std::filesystem::exists(program)) {
            std::fprintf(stderr, "stream_bench: %s not found\n", program.c_str());
            return 2;
        }
    }
    // A closed xdotool pipe must show as a failed write, not end the bench.
    std::signal(SIGPIPE, SIG_IGN);
    // Each scenario needs at most a few times its phases plus start-ups and
    // key presses; past that something hangs.
    install_watchdog(std::chrono::seconds(static_cast<long>(8 * options->seconds) + 300));

    try {
        PacketLog console_log(CONSOLE_ADDRESS);
        PacketLog floor_log(FLOOR_ADDRESS);
        PacketLog resolved_log(RESOLVED_ADDRESS);
        Bench bench(*options, console_log, floor_log, resolved_log);
        bench.report.note("console: " + options->quendal.string());
        bench.report.note("floor:   " + options->floor.string());
        bench.report.note("phases of " + format(options->seconds, 0, "s")
            + "; intervals from kernel receive times; CPU is schedstat's run time of all threads");

        const std::pair<const char *, void (*)(Bench &)> scenarios[] = {
            { "idle", run_idle },
            { "gui", run_busy_gui },
            { "resolver", run_slow_resolver },
        };
        for (const auto &[name, run] : scenarios) {
            if (!options->wants(name))
                continue;
            // One scenario's failure still leaves the others' figures.
            try {
                run(bench);
            } catch (const std::exception &e) {
                bench.report.note(std::string("failed: ") + e.what());
                progress(std::string(name) + ": failed: " + e.what());
            }
        }

        std::printf("\nQuendal streaming benchmark\n");
        bench.report.print(stdout);
        return 0;
    } catch (const std::system_error &e) {
        std::fprintf(stderr, "stream_bench: %s\n", e.what());
        if (e.code() == std::errc::address_in_use)
            std::fprintf(stderr,
                "stream_bench: another receiver holds port %d on that address "
                "(a test or a second bench?); try again when it is done\n",
                ARTNET_PORT);
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "stream_bench: %s\n", e.what());
        return 1;
    }
}
