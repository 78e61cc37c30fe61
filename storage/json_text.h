#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace storage {

using Json = nlohmann::ordered_json;

// Reads a whole file. Throws std::system_error carrying the platform's text.
std::string read_text_file(const std::filesystem::path &path);
// Throws nlohmann's errors on anything that is not one JSON value: parse_error,
// or out_of_range for a number beyond a double's range (1e400).
Json parse_json(std::string_view text);
// Indented by 2, every non-ASCII character escaped, no final line break.
std::string dump_indented(const Json &value);
// One line, ", " between members and ": " after keys, ASCII only.
std::string dump_one_line(const Json &value);
// false, null, 0, "", [] and {} are false; everything else is true.
bool is_true(const Json &value);

} // namespace storage
