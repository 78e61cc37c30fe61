#pragma once

#include "bench_process.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Point
{
    int x = 0;
    int y = 0;
};

struct Rect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Rgb
{
    int r = 0;
    int g = 0;
    int b = 0;
};

struct Image
{
    // A binary PPM (P6) with 8-bit samples, as `import ... ppm:-` writes it.
    static std::optional<Image> from_ppm(const std::string &bytes);

    Rgb at(int x, int y) const;

    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Xvfb on a display number of its own, so a bench run neither needs nor
// disturbs anyone's desktop.
class XServer
{
public:
    // Nothing when Xvfb is missing or does not come up; `why` then says which.
    static std::unique_ptr<XServer> start(const std::filesystem::path &log, std::string &why);

    const std::string &display() const { return _display; }
    std::vector<std::string> env() const { return { "DISPLAY=" + _display }; }

    std::optional<Image> screenshot() const;

    struct Window
    {
        std::string id;
        Rect rect;
    };
    // The first mapped window whose title matches the regular expression.
    std::optional<Window> find_window(const std::string &title_pattern) const;

private:
    XServer(std::unique_ptr<Child> process, std::string display);

    std::unique_ptr<Child> _process;
    std::string _display;
};

// One xdotool that reads its commands from a pipe: each input event costs a
// line written, not a process started, so the moment a key is pressed is
// known to well under a millisecond.
class XInput
{
public:
    XInput(const XServer &server, const std::filesystem::path &log);
    ~XInput();
    XInput(const XInput &) = delete;
    XInput &operator=(const XInput &) = delete;

    // False once xdotool is gone.
    bool send(const std::string &command);

private:
    int _pipe = -1;
    std::unique_ptr<Child> _process;
};

// Where the bench clicks in the console's main window.
struct ConsoleLayout
{
    Point edit_sliders;
    // The first fader's trough, and the centre of its knob.
    Rect trough;
    Point knob;
};

// Buttons, entries and troughs are painted in the accent colour the bench
// sets, which makes them easy to tell from the background.
std::optional<ConsoleLayout> locate_console(
    const Image &image, const Rect &window, const Rgb &accent, std::string &why);
std::optional<Point> locate_cancel(
    const Image &image, const Rect &dialog, const Rgb &accent, std::string &why);

} // namespace bench
