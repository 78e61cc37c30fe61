// Streams the real executable headless for a while and reports how evenly
// and cheaply it sends: packets per second, inter-packet interval median,
// p99 and max, CPU use in percent of one core, peak RSS, and the time from
// exec to the first packet.
//
//   stream_bench [seconds] [path/to/quendal]
//
// It binds 127.0.0.1:6454, so nothing else may listen there meanwhile.

#include "quendal_process.h"
#include "temp_dir.h"
#include "udp_receiver.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono;

namespace {

// Nanoseconds the process has spent on a CPU.
double cpu_seconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double on_cpu_ns = 0;
    in >> on_cpu_ns;
    return on_cpu_ns / 1e9;
}

long peak_rss_kib(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

double percentile(std::vector<double> sorted, double p)
{
    if (sorted.empty())
        return 0;
    const auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)];
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::stod(argv[1]) : 20.0;
    const std::string executable = argc > 2 ? argv[2] : QUENDAL_EXE;

    test_support::UdpReceiver receiver("127.0.0.1", 6454);
    test_support::TempDir data;
    test_support::TempDir scratch;
    test_support::QuendalProcess quendal(executable, data.path(), scratch.path() / "stdout");

    if (!receiver.receive(milliseconds(10000))) {
        std::fprintf(stderr, "no packet within 10 s\n");
        return 1;
    }
    const auto first_at = steady_clock::now();
    const double startup_ms = duration<double, std::milli>(first_at - quendal.started).count();
    const double cpu_at_first = cpu_seconds(quendal.pid());

    std::vector<double> intervals_ms;
    auto previous = first_at;
    const auto until = first_at + duration_cast<steady_clock::duration>(duration<double>(seconds));
    while (steady_clock::now() < until) {
        if (!receiver.receive(milliseconds(1000)))
            break;
        const auto now = steady_clock::now();
        intervals_ms.push_back(duration<double, std::milli>(now - previous).count());
        previous = now;
    }
    const double elapsed = duration<double>(previous - first_at).count();
    const double cpu_percent = (cpu_seconds(quendal.pid()) - cpu_at_first) / elapsed * 100.0;
    const long rss_kib = peak_rss_kib(quendal.pid());

    quendal.signal(SIGTERM);
    const auto status = quendal.wait(milliseconds(10000));

    std::vector<double> sorted = intervals_ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf(
        "streamed for        %.1f s, %zu packets after the first\n", elapsed, intervals_ms.size());
    std::printf("packets per second  %.2f\n", static_cast<double>(intervals_ms.size()) / elapsed);
    std::printf("interval median     %.2f ms\n", percentile(sorted, 0.5));
    std::printf("interval p99        %.2f ms\n", percentile(sorted, 0.99));
    std::printf("interval max        %.2f ms\n", sorted.empty() ? 0.0 : sorted.back());
    std::printf("cpu                 %.2f %% of one core\n", cpu_percent);
    std::printf("peak rss            %.1f MiB\n", static_cast<double>(rss_kib) / 1024.0);
    std::printf("exec to 1st packet  %.1f ms\n", startup_ms);
    std::printf("exit status         %d\n", status.value_or(-999));
    return status == 0 ? 0 : 1;
}
