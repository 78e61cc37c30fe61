#pragma once

#include "json_text.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace storage {

constexpr std::size_t FADER_COUNT = 16;
// A fader's label size in points when the profile gives none.
constexpr int DEFAULT_FONT_SIZE = 12;

// The per-fader profile as three parallel lists of FADER_COUNT JSON values,
// kept as loaded (a font size "14" stays text) so they write back unchanged.
struct Profile
{
    std::vector<Json> names;
    std::vector<Json> fonts;
    std::vector<Json> colors;
};

Profile default_profile(const Json &accent);

struct ProfileLoad
{
    Profile profile;
    // The content of a file that existed but was unusable, to back up
    // before it is first replaced.
    std::optional<std::string> damaged_bytes;
    // A file that exists but could not be read (no permission, too large):
    // to move aside before it is first replaced.
    bool unreadable = false;
};

// All or nothing: 16 entries from the file (missing keys defaulted) or the
// default profile. Never throws and never writes.
ProfileLoad read_profile(const std::filesystem::path &path, const Json &accent);
// An array of objects with "name", "font_size" and "color", in that order.
Json profile_to_json(const Profile &profile);
// Indented by 2. Throws std::system_error or nlohmann's errors.
void write_profile(const std::filesystem::path &path, const Profile &profile);

} // namespace storage
