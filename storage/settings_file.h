#pragma once

#include "json_text.h"

#include <filesystem>
#include <optional>
#include <string>

namespace storage {

// The six known keys with their defaults, in their default order.
Json default_settings();

struct SettingsLoad
{
    Json settings; // always an object holding the six known keys
    bool write_back = false; // repaired or replaced: write it now
    // The content of a file that existed but was unusable, to back up
    // before it is first replaced.
    std::optional<std::string> damaged_bytes;
    // A file that exists but could not be read (no permission, too large):
    // to move aside before it is first replaced.
    bool unreadable = false;
};

// Never throws: a missing, unreadable or unusable file gives the defaults.
SettingsLoad read_settings(const std::filesystem::path &path);
// Indented by 2. Throws std::system_error or nlohmann's errors.
void write_settings(const std::filesystem::path &path, const Json &settings);

} // namespace storage
