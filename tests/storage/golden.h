#pragma once

#include <algorithm>
#include <string>

// The first-run files, byte for byte. The layouts are fixed, so the tests
// compare whole files against these.
namespace golden {

inline const std::string SETTINGS = R"({
  "ip": "127.0.0.1",
  "maximized": true,
  "geometry": "1200x1000",
  "colorBackground": "#000000",
  "colorAccent": "#1a1a1a",
  "colorText": "#ffffff"
})";

inline const std::string ZERO_POSITIONS = R"([
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0,
  0
])";

// Sixteen default entries; `color` is the accent as it is written, quotes
// included for a string.
inline std::string default_profile(const std::string &color)
{
    const std::string entry = "  {\n"
                              "    \"name\": \"\",\n"
                              "    \"font_size\": 12,\n"
                              "    \"color\": "
        + color + "\n  }";
    std::string text = "[\n";
    for (int i = 0; i < 16; ++i)
        text += entry + (i < 15 ? ",\n" : "\n");
    return text + "]";
}

inline long line_count(const std::string &text)
{
    return std::count(text.begin(), text.end(), '\n') + 1;
}

} // namespace golden
