/*
 * Drives the console's window with command strings such as mousemove and click sent through
 * XInput, to find the console, time key presses and load the GUI. find_console polls for the main
 * window and reads its layout from a screenshot. The resulting ConsoleOnScreen feeds both
 * measure_key_presses and drive_busy_gui, which aim the pointer at its knob and Edit Sliders
 * points. measure_key_presses times each press against the PacketLog's packets, and add_key_rows
 * turns those figures into report rows. drive_busy_gui alternates knob drags with opening and
 * cancelling the slider editor until a deadline, tallying into LoadCounts.
 */
#include "gui_driving.h"

#include "bench_process.h"
#include "streaming.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

using namespace std::chrono_literals;

namespace bench {

namespace {

// The pointer's resting spot, used by park_pointer before screenshots are taken.
constexpr Point PARKED { 1270, 1014 };
// How long one key press may take to show as a changed first channel before the presses stop.
constexpr auto PRESS_LIMIT = 3000ms;
// Budget for all key presses together, checked before each press.
constexpr auto KEY_BUDGET = 45s;
constexpr const char *MAIN_TITLE = "^Quendal$";
constexpr const char *EDITOR_TITLE = "^Edit Sliders$";

std::string move_to(const Point &p)
{
    return "mousemove " + std::to_string(p.x) + " " + std::to_string(p.y);
}

std::string text(const Point &p)
{
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// Polls until the editor's window is mapped (`shown`) or gone.
std::optional<XServer::Window> wait_for_editor(
    const XServer &x, bool shown, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto window = x.find_window(EDITOR_TITLE);
        // Returns the last lookup either way: with shown true, a nullopt means the editor never
        // appeared; with shown false, a window means it was still open at the deadline.
        if (window.has_value() == shown || std::chrono::steady_clock::now() >= until)
            return window;
        std::this_thread::sleep_for(50ms);
    }
}

// The drag's path, in steps of 1/16 of `amplitude`: up, down past the
// start, and back.
int drag_offset(int step, int amplitude)
{
    // Example with amplitude 48: step 8 gives v 0.5 and an offset of -24, which is 24 pixels up
    // because screen y grows downward. Step 40 gives v -0.5 and +24. Each 64 steps make one full
    // cycle.
    const int p = step % 64;
    double v = 0;
    if (p < 16)
        v = p / 16.0;
    else if (p < 48)
        v = 1.0 - (p - 16) / 16.0;
    else
        v = -1.0 + (p - 48) / 16.0;
    return -static_cast<int>(std::lround(v * amplitude));
}

} // namespace

void park_pointer(XInput &input)
{
    input.send(move_to(PARKED));
}

std::optional<ConsoleOnScreen> find_console(const XServer &x, XInput &input, std::string &why)
{
    // Parks first so no hover colour falls on the widgets that locate_console looks for.
    park_pointer(input);
    const auto until = std::chrono::steady_clock::now() + 8s;
    // why holds the latest reason. It keeps this text if the main window never appears within 8 s,
    // and it is overwritten when a screenshot fails. locate_console also receives it.
    why = "the main window never showed";
    while (std::chrono::steady_clock::now() < until) {
        // Sleeps before each try, so the first look comes 300 ms after parking.
        std::this_thread::sleep_for(300ms);
        const auto window = x.find_window(MAIN_TITLE);
        if (!window)
            continue;
        const auto image = x.screenshot();
        if (!image) {
            why = "no screenshot (import failed)";
            continue;
        }
        if (auto layout = locate_console(*image, window->rect, ACCENT, why)) {
            progress("window " + window->id + ": Edit Sliders at " + text(layout->edit_sliders)
                + ", first fader's knob at " + text(layout->knob));
            return ConsoleOnScreen { window->id, *layout };
        }
    }
    return std::nullopt;
}

KeyFigures measure_key_presses(const XServer &, XInput &input, const PacketLog &log,
    const ConsoleOnScreen &console, int presses)
{
    KeyFigures keys;
    // A click on the knob itself focuses the fader without moving it.
    input.send(move_to(console.layout.knob));
    input.send("click 1");
    // Focuses by window id after the click, so the key events go to the console window.
    input.send("windowfocus " + console.window_id);
    std::this_thread::sleep_for(500ms);

    // Presses fall at random points of the 30 ms tick.
    std::mt19937 random(2024);
    // Pauses of 40 to 70 ms are longer than one 30 ms tick. The fixed seed gives each run the same
    // pause sequence.
    std::uniform_int_distribution<int> pause_ms(40, 70);
    const auto until = std::chrono::steady_clock::now() + KEY_BUDGET;
    for (int i = 0; i < presses; ++i) {
        if (std::chrono::steady_clock::now() >= until) {
            keys.problem = "stopped after 45 s";
            break;
        }
        // Channel 0 of the latest packet is the value the press must change. With no packet yet
        // there is nothing to compare with, so the run stops.
        const auto last = log.last();
        if (!last) {
            keys.problem = "no packets to compare with";
            break;
        }
        const std::uint8_t before = last->channels[0];
        const std::int64_t pressed = realtime_ns();
        // Chooses Up below 250 and Down at 250 or above: 249 sends Up and 252 sends Down. A false
        // return from send ends the run.
        if (!input.send(before < 250 ? "key Up" : "key Down")) {
            keys.problem = "xdotool is gone";
            break;
        }
        ++keys.pressed;
        // Only packets stamped at or after pressed count, so realtime_ns and the kernel receive
        // stamps in at_ns must be on the same clock.
        const auto changed = log.wait_for(
            pressed, [before](const Packet &p) { return p.channels[0] != before; }, PRESS_LIMIT);
        if (!changed) {
            keys.problem = "press " + std::to_string(i + 1) + ": no change on the wire within "
                + std::to_string(PRESS_LIMIT.count() / 1000) + " s";
            break;
        }
        // Example: a packet stamped 23,400,000 ns after the press gives 23.4 ms.
        keys.latencies_ms.push_back(static_cast<double>(changed->at_ns - pressed) / 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
    }
    return keys;
}

void add_key_rows(Report &report, const std::string &label, const KeyFigures &keys)
{
    // Latencies are shown against presses sent, e.g. 19 of 20 when the 20th press timed out.
    const std::string arrived =
        std::to_string(keys.latencies_ms.size()) + " of " + std::to_string(keys.pressed);
    std::optional<double> median;
    std::optional<double> max;
    if (!keys.latencies_ms.empty()) {
        median = percentile(keys.latencies_ms, 0.5);
        max = *std::max_element(keys.latencies_ms.begin(), keys.latencies_ms.end());
    }
    // The max row passes only when nothing stopped the presses, at least one latency exists, and
    // the max is at most 40 ms. A run that stopped early fails even if its latencies were fast.
    const bool all_arrived = keys.problem.empty() && !keys.latencies_ms.empty();
    const std::string prefix = label.empty() ? "" : label + ": ";
    report.row(
        { prefix + "key press to wire, median", format(median, 1, "ms"), "-", arrived, "", "" });
    report.row({ prefix + "key press to wire, max", format(max, 1, "ms"), "-", "",
        "<= 40 ms (tick + 10)", verdict(all_arrived && max && *max <= 40.0) });
    if (!keys.problem.empty())
        report.note(prefix + "key presses: " + keys.problem);
}

void drive_busy_gui(const XServer &x, XInput &input, const ConsoleOnScreen &console,
    std::int64_t until_ns, LoadCounts &counts)
{
    const ConsoleLayout &layout = console.layout;
    // A third of the trough height, kept within 10 to 80 pixels: a 300-pixel trough gives 100,
    // which is clamped to 80.
    const int amplitude = std::clamp(layout.trough.height / 3, 10, 80);
    // Found once from a screenshot and then kept as an offset from the editor's top-left corner,
    // so later opens need no screenshot even if the editor moves.
    std::optional<Point> cancel_offset;

    while (realtime_ns() < until_ns) {
        input.send(move_to(layout.knob));
        input.send("mousedown 1");
        // 128 steps of about 10 ms make two full cycles of drag_offset, roughly 1.3 s per drag,
        // cut short at the deadline.
        for (int step = 0; step < 128 && realtime_ns() < until_ns; ++step) {
            input.send(move_to({ layout.knob.x, layout.knob.y + drag_offset(step, amplitude) }));
            ++counts.moves;
            std::this_thread::sleep_for(10ms);
        }
        // Goes back to the press point before releasing.
        input.send(move_to(layout.knob));
        input.send("mouseup 1");
        ++counts.drags;
        // Stopping here, and at the loop test after a close, means the load's normal ends come
        // only with the editor closed.
        if (realtime_ns() >= until_ns)
            break;

        input.send(move_to(layout.edit_sliders));
        input.send("click 1");
        const auto editor = wait_for_editor(x, true, 3000ms);
        if (!editor) {
            counts.problem = "the slider editor did not open within 3 s of a click on Edit Sliders";
            return;
        }
        ++counts.editor_opened;
        if (!cancel_offset) {
            std::string why = "no screenshot";
            const auto image = x.screenshot();
            const auto cancel =
                image ? locate_cancel(*image, editor->rect, ACCENT, why) : std::nullopt;
            if (!cancel) {
                counts.problem = "cannot find Cancel in the slider editor: " + why;
                // Escape is sent before giving up, as in the Cancel fallback below.
                input.send("key Escape");
                return;
            }
            cancel_offset = Point { cancel->x - editor->rect.x, cancel->y - editor->rect.y };
        }
        std::this_thread::sleep_for(200ms);
        input.send(
            move_to({ editor->rect.x + cancel_offset->x, editor->rect.y + cancel_offset->y }));
        input.send("click 1");
        // A window returned here means the editor was still open 3 s after Cancel. Escape then
        // gets one more second before the load is given up.
        if (wait_for_editor(x, false, 3000ms)) {
            input.send("key Escape");
            if (wait_for_editor(x, false, 1000ms)) {
                counts.problem = "the slider editor did not close on Cancel nor on Escape";
                return;
            }
        }
        // Counted as closed whether Cancel or the Escape fallback closed it.
        ++counts.editor_closed;
        std::this_thread::sleep_for(100ms);
    }
}

} // namespace bench
