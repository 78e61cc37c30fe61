#pragma once

#include <iosfwd>
#include <mutex>
#include <string_view>

namespace artnet {

// Diagnostic lines from any thread. Each line is written and flushed whole
// under one lock, so lines from the GUI thread, the output engine and the
// look-up worker never interleave.
class LineLog
{
public:
    explicit LineLog(std::ostream &out);
    LineLog(const LineLog &) = delete;
    LineLog &operator=(const LineLog &) = delete;

    // A failed or closed stream is ignored: a diagnostic must never take
    // the caller down.
    void write_line(std::string_view text);

private:
    std::mutex _mutex;
    std::ostream &_out;
};

// The process-wide log on standard output.
LineLog &stdout_log();

} // namespace artnet
