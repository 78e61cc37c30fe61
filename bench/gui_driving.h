#pragma once

#include "packet_log.h"
#include "report.h"
#include "x_session.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// The main window's id and where its widgets are, read from a screenshot.
struct ConsoleOnScreen
{
    std::string window_id;
    ConsoleLayout layout;
};

// Retries for a few seconds: a console busy elsewhere may paint late.
std::optional<ConsoleOnScreen> find_console(const XServer &x, XInput &input, std::string &why);

struct KeyFigures
{
    int pressed = 0;
    std::vector<double> latencies_ms;
    // Why the presses stopped early, if they did.
    std::string problem;
};

// Clicks the first fader's knob to focus it, then presses Up `presses`
// times, each time timing from the press to the first packet whose first
// channel differs from the packet before the press.
KeyFigures measure_key_presses(const XServer &x, XInput &input, const PacketLog &log,
    const ConsoleOnScreen &console, int presses);

void add_key_rows(Report &report, const std::string &label, const KeyFigures &keys);

struct LoadCounts
{
    int drags = 0;
    int moves = 0;
    int editor_opened = 0;
    int editor_closed = 0;
    // Why the load stopped early, if it did.
    std::string problem;
};

// Until `until_ns`: drags the first fader up and down by its knob for a
// second or so, then opens the slider editor and closes it with Cancel,
// over and over.
void drive_busy_gui(const XServer &x, XInput &input, const ConsoleOnScreen &console,
    std::int64_t until_ns, LoadCounts &counts);

// Moves the pointer off the window, so no hover colour is in a screenshot.
void park_pointer(XInput &input);

} // namespace bench
