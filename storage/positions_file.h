#pragma once

#include "json_text.h"
#include "profile_file.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace storage {

using Positions = std::array<int, FADER_COUNT>;

enum class JsonLayout { indented, one_line };

// Start-up reading: element i is fader i's value, truncated toward zero, or
// nothing where the element is not a number within 0..255. All nothing when
// the file is missing, unreadable, not JSON or not an array of 16. Never throws.
std::array<std::optional<int>, FADER_COUNT> read_positions(const std::filesystem::path &path);

// Throws std::system_error or nlohmann's errors.
void write_positions(const std::filesystem::path &path, const Positions &values, JsonLayout layout);

// A snapshot read with its strict rules: `values` holds the accepted values
// in order up to the first failure, `error` that failure's text (the
// platform's or the parser's text, or the length or range message).
struct SnapshotRead
{
    std::vector<int> values;
    std::optional<std::string> error;
};
SnapshotRead read_snapshot(const std::filesystem::path &path);

} // namespace storage
