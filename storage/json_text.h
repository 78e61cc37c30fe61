#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace storage {

using Json = nlohmann::ordered_json;

// These files are a few KB; anything near the bound is not one of ours.
constexpr std::uintmax_t MAX_FILE_SIZE = std::uintmax_t { 4 } * 1024 * 1024;
// Far beyond anything written by hand, and shallow enough that the indented
// layout of the deepest file accepted stays about half a MB, and that every
// recursive copy or dump of a value stays far from the stack's end.
constexpr int MAX_NESTING = 512;
// Each value's line is indented by its depth; this bounds the whole written
// indentation of one file, which nesting alone does not when it is wide too.
constexpr std::uintmax_t MAX_TOTAL_DEPTH = std::uintmax_t { 1 } << 20;

// A file refused unread for its size.
class FileTooLarge : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads a whole file. Throws std::system_error carrying the platform's text,
// or FileTooLarge for a file over MAX_FILE_SIZE.
std::string read_text_file(const std::filesystem::path &path);
// Throws nlohmann's errors on anything that is not one JSON value: parse_error,
// also for nesting beyond MAX_NESTING or MAX_TOTAL_DEPTH, or out_of_range for a
// number beyond a double's range (1e400).
Json parse_json(std::string_view text);
// As parse_json, but a number beyond a double's range reads as null, so that
// the one value is refused rather than the whole file.
Json parse_json_overflow_as_null(std::string_view text);
// Indented by 2, every non-ASCII character escaped, no final line break.
std::string dump_indented(const Json &value);
// One line, ", " between members and ": " after keys, ASCII only.
std::string dump_one_line(const Json &value);
// false, null, 0, "", [] and {} are false; everything else is true.
bool is_true(const Json &value);

} // namespace storage
