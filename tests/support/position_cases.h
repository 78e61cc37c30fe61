#pragma once

// The value rule for one element of a positions file, shared by every layer
// that reads one: the start-up loader skips a refused element, a snapshot
// restore stops at it. Each test applies its own consequence.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace test_support {

struct PositionCase
{
    std::string_view name;
    std::string_view json; // the element as it stands in the file
    std::optional<int> value; // the fader value it gives; nothing: refused
};

// Whole numbers by how the parser stores them (unsigned, signed), reals,
// then what is not a number at all. A range is tested on the value as read,
// before a real is truncated toward zero.
inline constexpr std::array POSITION_CASES = {
    PositionCase { "lower bound", "0", 0 },
    PositionCase { "upper bound", "255", 255 },
    PositionCase { "one past the upper bound", "256", std::nullopt },
    PositionCase { "largest unsigned", "18446744073709551615", std::nullopt },
    PositionCase { "negative zero integer", "-0", 0 },
    PositionCase { "negative", "-1", std::nullopt },
    PositionCase { "most negative", "-9223372036854775808", std::nullopt },
    PositionCase { "real truncated", "12.7", 12 },
    PositionCase { "real just below the upper bound", "254.9", 254 },
    PositionCase { "real below one", "0.9", 0 },
    PositionCase { "real zero", "0.0", 0 },
    PositionCase { "real negative zero", "-0.0", 0 },
    PositionCase { "real upper bound", "255.0", 255 },
    PositionCase { "exponent", "1e2", 100 },
    PositionCase { "beyond a double's range", "1e400", std::nullopt },
    PositionCase { "beyond a double's range below zero", "-1e400", std::nullopt },
    PositionCase { "too small for a double", "1e-400", 0 },
    PositionCase { "real above the upper bound", "255.5", std::nullopt },
    PositionCase { "real below zero", "-0.5", std::nullopt },
    PositionCase { "number as text", R"("128")", std::nullopt },
    PositionCase { "null", "null", std::nullopt },
    PositionCase { "true", "true", std::nullopt },
    PositionCase { "false", "false", std::nullopt },
    PositionCase { "array", "[1]", std::nullopt },
    PositionCase { "object", R"({"value": 1})", std::nullopt },
};

// Every element but `at` is filler(i), valid and distinct from its neighbours.
constexpr int filler(std::size_t i)
{
    return 200 + static_cast<int>(i);
}

// A file of 16 values: filler(i) everywhere, `element` at index `at`.
inline std::string positions_with(std::size_t at, std::string_view element)
{
    std::string text = "[";
    for (std::size_t i = 0; i < 16; ++i) {
        if (i != 0)
            text += ", ";
        text += i == at ? std::string(element) : std::to_string(filler(i));
    }
    return text + "]";
}

} // namespace test_support
