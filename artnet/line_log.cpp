#include "line_log.h"

#include <exception>
#include <iostream>

namespace artnet {

LineLog::LineLog(std::ostream &out) : _out(out) { }

void LineLog::write_line(std::string_view text)
{
    const std::lock_guard lock(_mutex);
    try {
        _out << text << '\n';
        _out.flush();
    } catch (const std::exception &) {
        // Only a stream with exceptions enabled gets here; it is still ignored.
    }
}

LineLog &stdout_log()
{
    static LineLog log(std::cout);
    return log;
}

} // namespace artnet
