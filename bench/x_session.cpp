#include "x_session.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <unistd.h>
#include <utility>

using namespace std::chrono_literals;

namespace bench {

namespace {

// Anti-aliasing and the 1 px borders blend into their neighbours; a loose
// match keeps those out while taking every plain accent pixel.
constexpr int COLOUR_TOLERANCE = 12;
// Shorter accent runs are borders, carets or the sides of a knob.
constexpr int MIN_RUN = 8;

struct Run
{
    int begin = 0;
    int end = 0;
    int length() const { return end - begin; }
};

bool is_accent(const Image &image, int x, int y, const Rgb &accent)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return false;
    const Rgb c = image.at(x, y);
    return std::abs(c.r - accent.r) <= COLOUR_TOLERANCE
        && std::abs(c.g - accent.g) <= COLOUR_TOLERANCE
        && std::abs(c.b - accent.b) <= COLOUR_TOLERANCE;
}

std::vector<Run> accent_runs(const Image &image, int y, int x_begin, int x_end, const Rgb &accent,
    int min_length, int max_length)
{
    std::vector<Run> runs;
    int x = x_begin;
    while (x < x_end) {
        if (!is_accent(image, x, y, accent)) {
            ++x;
            continue;
        }
        Run run { x, x };
        while (run.end < x_end && is_accent(image, run.end, y, accent))
            ++run.end;
        if (run.length() >= min_length && run.length() <= max_length)
            runs.push_back(run);
        x = run.end;
    }
    return runs;
}

// The rows a widget's accent area covers in column `x`, around row `y`.
std::pair<int, int> vertical_extent(const Image &image, int x, int y, const Rgb &accent)
{
    int top = y;
    while (is_accent(image, x, top - 1, accent))
        --top;
    int bottom = y;
    while (is_accent(image, x, bottom + 1, accent))
        ++bottom;
    return { top, bottom };
}

// The middle of a button found as a run in row `y`: the column just inside
// its left edge is padding, free of text, so it shows the button's height.
Point button_centre(const Image &image, const Run &run, int y, const Rgb &accent)
{
    const auto [top, bottom] = vertical_extent(image, run.begin + 2, y, accent);
    return { (run.begin + run.end) / 2, (top + bottom) / 2 };
}

Rect clipped(const Rect &r, const Image &image)
{
    const int x0 = std::clamp(r.x, 0, image.width);
    const int y0 = std::clamp(r.y, 0, image.height);
    const int x1 = std::clamp(r.x + r.width, 0, image.width);
    const int y1 = std::clamp(r.y + r.height, 0, image.height);
    return { x0, y0, x1 - x0, y1 - y0 };
}

std::optional<int> shell_value(const std::string &text, const std::string &name)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(name + "=", 0) == 0)
            return std::atoi(line.c_str() + name.size() + 1);
    return std::nullopt;
}

} // namespace

std::optional<Image> Image::from_ppm(const std::string &bytes)
{
    std::size_t at = 0;
    // The header is four tokens separated by white space and comments.
    auto token = [&]() -> std::string {
        for (;;) {
            while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])))
                ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
                continue;
            }
            break;
        }
        const std::size_t begin = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        return bytes.substr(begin, at - begin);
    };
    if (token() != "P6")
        return std::nullopt;
    Image image;
    image.width = std::atoi(token().c_str());
    image.height = std::atoi(token().c_str());
    const int maximum = std::atoi(token().c_str());
    ++at; // the single white-space byte before the samples
    const auto size =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3;
    if (maximum != 255 || image.width <= 0 || image.height <= 0 || bytes.size() < at + size)
        return std::nullopt;
    image.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
        bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    return image;
}

Rgb Image::at(int x, int y) const
{
    const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width)
                       + static_cast<std::size_t>(x))
        * 3;
    return { rgb[i], rgb[i + 1], rgb[i + 2] };
}

XServer::XServer(std::unique_ptr<Child> process, std::string display)
    : _process(std::move(process)), _display(std::move(display))
{ }

std::unique_ptr<XServer> XServer::start(const std::filesystem::path &log, std::string &why)
{
    if (!find_program("Xvfb")) {
        why = "Xvfb is not installed (Debian package xvfb; scripts/bench.sh installs it)";
        return nullptr;
    }
    for (const char *tool : { "xdotool", "import" }) {
        if (!find_program(tool)) {
            why = std::string(tool) + " is not installed (Debian packages xdotool, imagemagick;"
                + " scripts/bench.sh installs them)";
            return nullptr;
        }
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        why = "pipe failed";
        return nullptr;
    }
    SpawnOptions options;
    options.output = log;
    options.inherit_fd = fds[1];
    // -displayfd picks a free display number and writes it once listening.
    auto process = std::make_unique<Child>(
        std::vector<std::string> { "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
            "1280x1024x24", "-nolisten", "tcp", "-noreset" },
        options);
    ::close(fds[1]);
    std::string number;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd ready { fds[0], POLLIN, 0 };
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[32];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        why = "Xvfb did not come up within 10 s; see " + log.string();
        return nullptr;
    }
    number.erase(number.find('\n'));
    return std::unique_ptr<XServer>(new XServer(std::move(process), ":" + number));
}

std::optional<Image> XServer::screenshot() const
{
    const auto bytes =
        capture({ "import", "-window", "root", "-depth", "8", "ppm:-" }, env(), 10000ms);
    if (!bytes)
        return std::nullopt;
    return Image::from_ppm(*bytes);
}

std::optional<XServer::Window> XServer::find_window(const std::string &title_pattern) const
{
    const auto text = capture({ "xdotool", "search", "--onlyvisible", "--name", title_pattern,
                                  "getwindowgeometry", "--shell" },
        env(), 5000ms);
    if (!text)
        return std::nullopt;
    const auto id = shell_value(*text, "WINDOW");
    const auto x = shell_value(*text, "X");
    const auto y = shell_value(*text, "Y");
    const auto width = shell_value(*text, "WIDTH");
    const auto height = shell_value(*text, "HEIGHT");
    if (!id || !x || !y || !width || !height)
        return std::nullopt;
    return Window { std::to_string(*id), { *x, *y, *width, *height } };
}

XInput::XInput(const XServer &server, const std::filesystem::path &log)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    SpawnOptions options;
    options.env = server.env();
    options.output = log;
    options.stdin_fd = fds[0];
    _process = std::make_unique<Child>(std::vector<std::string> { "xdotool", "-" }, options);
    ::close(fds[0]);
    _pipe = fds[1];
}

XInput::~XInput()
{
    if (_pipe >= 0)
        ::close(_pipe);
    // End of input ends xdotool; the Child kills it should it hang.
    if (_process)
        _process->wait(2000ms);
}

bool XInput::send(const std::string &command)
{
    if (_pipe < 0)
        return false;
    const std::string line = command + "\n";
    return ::write(_pipe, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

std::optional<ConsoleLayout> locate_console(
    const Image &image, const Rect &window, const Rgb &accent, std::string &why)
{
    const Rect area = clipped(window, image);
    if (area.width < 100 || area.height < 100) {
        why = "the main window is not on the screen";
        return std::nullopt;
    }
    const int x_end = area.x + area.width;

    // The control bar: the first row near the top crossing four accent
    // areas runs through the buttons' padding, above their text, which would
    // split them. The bar ends with Edit Sliders, Save Positions, Restore
    // Positions and Remote, so "Edit Sliders" is the fourth from the end.
    int bar_row = -1;
    std::vector<Run> bar;
    for (int y = area.y; y < area.y + std::min(area.height, 80) && bar_row < 0; ++y) {
        auto runs = accent_runs(image, y, area.x, x_end, accent, MIN_RUN, area.width);
        if (runs.size() >= 4) {
            bar = std::move(runs);
            bar_row = y;
        }
    }
    if (bar_row < 0) {
        why = "no control bar with four buttons in the top 80 rows";
        return std::nullopt;
    }
    ConsoleLayout layout;
    layout.edit_sliders = button_centre(image, bar[bar.size() - 4], bar_row, accent);
    const int bar_bottom = vertical_extent(image, bar.back().begin + 2, bar_row, accent).second;

    // The faders: the first row below the bar crossing eight narrow accent
    // columns; the leftmost is the first fader's trough.
    for (int y = bar_bottom + 3; y < area.y + area.height; ++y) {
        const auto runs = accent_runs(image, y, area.x, x_end, accent, MIN_RUN, 60);
        if (runs.size() < 8)
            continue;
        const Run trough = runs.front();
        // The knob leaves the trough's edge columns in the accent colour.
        const auto [top, bottom] = vertical_extent(image, trough.begin, y, accent);
        layout.trough = { trough.begin, top, trough.length(), bottom - top + 1 };
        const int centre = (trough.begin + trough.end) / 2;
        for (int k = top; k <= bottom; ++k) {
            if (is_accent(image, centre, k, accent))
                continue;
            int end = k;
            while (end <= bottom && !is_accent(image, centre, end, accent))
                ++end;
            if (end - k >= 10) {
                layout.knob = { centre, (k + end - 1) / 2 };
                return layout;
            }
            k = end;
        }
        why = "no knob in the first fader's trough";
        return std::nullopt;
    }
    why = "no row of eight fader troughs below the control bar";
    return std::nullopt;
}

std::optional<Point> locate_cancel(
    const Image &image, const Rect &dialog, const Rgb &accent, std::string &why)
{
    const Rect area = clipped(dialog, image);
    // The dialog's buttons are its lowest accent areas; Cancel is the one
    // left of Save, the last.
    for (int y = area.y + area.height - 1; y >= area.y; --y) {
        const auto runs =
            accent_runs(image, y, area.x, area.x + area.width, accent, MIN_RUN, area.width);
        if (runs.size() >= 2)
            return button_centre(image, runs[runs.size() - 2], y, accent);
    }
    why = "no pair of buttons in the slider editor";
    return std::nullopt;
}

} // namespace bench
