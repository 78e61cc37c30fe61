#pragma once

#include "bench_process.h"
#include "packet_log.h"
#include "report.h"
#include "x_session.h"

#include <filesystem>
#include <memory>
#include <string>

namespace bench {

constexpr const char *CONSOLE_ADDRESS = "127.0.0.1";
constexpr const char *FLOOR_ADDRESS = "127.0.0.2";
// What the test resolver answers for every *.test name.
constexpr const char *RESOLVED_ADDRESS = "127.0.0.10";

struct Options
{
    double seconds = 20;
    std::filesystem::path quendal;
    std::filesystem::path floor;
    std::filesystem::path resolver;
    std::string scenarios = "idle,gui,resolver";

    bool wants(const std::string &name) const;
};

// What the scenarios share: the receivers, one X server and the report.
class Bench
{
public:
    Bench(const Options &options, PacketLog &console_log, PacketLog &floor_log,
        PacketLog &resolved_log);

    // Xvfb, started on first use; nothing when it cannot run, and `why`
    // then says so.
    XServer *x(std::string &why);

    const Options &options;
    PacketLog &console_log;
    PacketLog &floor_log;
    PacketLog &resolved_log;
    TempDir scratch;
    Report report;

private:
    std::unique_ptr<XServer> _x;
    bool _x_tried = false;
    std::string _x_why;
};

void run_idle(Bench &bench);
void run_busy_gui(Bench &bench);
void run_slow_resolver(Bench &bench);

} // namespace bench
