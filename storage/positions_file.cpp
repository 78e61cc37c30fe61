/*
 * Reads and writes the sixteen fader values as a JSON array, using the shared parse and dump
 * helpers and write_file to replace the file whole. Both readers parse with an overflowing number
 * read as null and check each element through fader_value. read_positions goes on past a bad
 * element and leaves nothing in its place. read_snapshot stops at the first bad element and
 * reports why. write_positions dumps the array in the layout the caller picks.
 */
#include "positions_file.h"

#include "safe_write.h"

#include <cstdint>

namespace storage {

namespace {

constexpr int MAX_VALUE = 255;

// The range is tested on the value as read, so 255.5 is refused rather than
// truncated into range; true and false are not numbers here.
std::optional<int> fader_value(const Json &element)
{
    switch (element.type()) {
    case Json::value_t::number_unsigned: {
        const auto value = element.get<std::uint64_t>();
        if (value <= MAX_VALUE)
            return static_cast<int>(value);
        return std::nullopt;
    }
    case Json::value_t::number_integer: {
        const auto value = element.get<std::int64_t>();
        if (value >= 0 && value <= MAX_VALUE)
            return static_cast<int>(value);
        return std::nullopt;
    }
    // The range test runs on the double itself, before truncation: 255.0 gives 255, 255.5 fails,
    // and 20.9 passes and becomes 20.
    case Json::value_t::number_float: {
        const auto value = element.get<double>();
        if (value >= 0.0 && value <= MAX_VALUE)
            return static_cast<int>(value); // truncates toward zero
        return std::nullopt;
    }
    // Strings such as "30", arrays, objects and the null that an overflowing number reads as all
    // land here.
    default:
        return std::nullopt;
    }
}

} // namespace

std::array<std::optional<int>, FADER_COUNT> read_positions(const std::filesystem::path &path)
{
    std::array<std::optional<int>, FADER_COUNT> values {};
    Json parsed;
    try {
        parsed = parse_json_overflow_as_null(read_text_file(path));
    } catch (const std::exception &) {
        return values;
    }
    // A wrong length discards every element, even those that would pass on their own.
    if (!parsed.is_array() || parsed.size() != FADER_COUNT)
        return values;
    for (std::size_t i = 0; i < FADER_COUNT; ++i)
        values[i] = fader_value(parsed[i]);
    return values;
}

void write_positions(const std::filesystem::path &path, const Positions &values, JsonLayout layout)
{
    const Json array(values);
    // one_line gives "[255, 128, 0, ...]" on a single line, as the shell test expects after close;
    // any other layout is indented by 2.
    write_file(path, layout == JsonLayout::one_line ? dump_one_line(array) : dump_indented(array));
}

SnapshotRead read_snapshot(const std::filesystem::path &path)
{
    SnapshotRead read;
    Json parsed;
    try {
        parsed = parse_json_overflow_as_null(read_text_file(path));
    } catch (const std::exception &error) {
        read.error = error.what();
        return read;
    }
    if (!parsed.is_array() || parsed.size() != FADER_COUNT) {
        read.error = "File must contain exactly 16 values.";
        return read;
    }
    for (std::size_t i = 0; i < FADER_COUNT; ++i) {
        const std::optional<int> value = fader_value(parsed[i]);
        if (!value) {
            // "\xE2\x80\x93" is the en dash, U+2013, in UTF-8.
            read.error = "Value " + std::to_string(i + 1)
                + " is out of range 0\xE2\x80\x93"
                  "255.";
            return read;
        }
        read.values.push_back(*value);
    }
    return read;
}

} // namespace storage
