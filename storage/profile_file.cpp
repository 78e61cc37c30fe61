/*
 * Loads and saves the per-fader profile, three parallel lists of names, font sizes and colours,
 * stored as an array of sixteen objects. read_profile falls back to default_profile on any
 * failure. It also reports whether the old file must be moved aside or have its bytes backed up
 * before the first write. Otherwise each present member is kept exactly as loaded and each missing
 * one is defaulted. profile_to_json rebuilds the objects with a fixed key order for write_profile.
 */
#include "profile_file.h"

#include "safe_write.h"

#include <cassert>

namespace storage {

namespace {

// A missing member takes its default; a present one is kept whatever it holds.
Json member_or(const Json &entry, const char *key, const Json &fallback)
{
    const auto found = entry.find(key);
    return found != entry.end() ? *found : fallback;
}

bool is_usable(const Json &value)
{
    // Only the shape is checked here, not an entry's members, so an empty object {} is a usable
    // entry that takes every default.
    if (!value.is_array() || value.size() != FADER_COUNT)
        return false;
    for (const Json &entry : value) {
        if (!entry.is_object())
            return false;
    }
    return true;
}

} // namespace

Profile default_profile(const Json &accent)
{
    return Profile {
        std::vector<Json>(FADER_COUNT, ""),
        std::vector<Json>(FADER_COUNT, DEFAULT_FONT_SIZE),
        std::vector<Json>(FADER_COUNT, accent),
    };
}

ProfileLoad read_profile(const std::filesystem::path &path, const Json &accent)
{
    ProfileLoad load;
    std::string text;
    try {
        text = read_text_file(path);
    } catch (const std::system_error &error) {
        load.profile = default_profile(accent);
        // A missing file is the normal first run, so it is not marked unreadable and needs nothing
        // moved aside.
        load.unreadable = error.code() != std::errc::no_such_file_or_directory;
        return load;
    } catch (const FileTooLarge &) {
        load.profile = default_profile(accent);
        load.unreadable = true;
        return load;
    }

    Json parsed;
    try {
        parsed = parse_json(text);
    } catch (const Json::exception &) { }
    if (!is_usable(parsed)) {
        load.profile = default_profile(accent);
        // An empty file holds nothing worth keeping, so no backup is asked for.
        if (!text.empty())
            load.damaged_bytes = std::move(text);
        return load;
    }

    const Json no_name = "";
    const Json default_font = DEFAULT_FONT_SIZE;
    for (const Json &entry : parsed) {
        load.profile.names.push_back(member_or(entry, "name", no_name));
        load.profile.fonts.push_back(member_or(entry, "font_size", default_font));
        load.profile.colors.push_back(member_or(entry, "color", accent));
    }
    return load;
}

Json profile_to_json(const Profile &profile)
{
    assert(profile.names.size() == FADER_COUNT && profile.fonts.size() == FADER_COUNT
        && profile.colors.size() == FADER_COUNT);
    Json entries = Json::array();
    for (std::size_t i = 0; i < profile.names.size(); ++i) {
        Json entry = Json::object();
        entry["name"] = profile.names[i];
        entry["font_size"] = profile.fonts.at(i);
        entry["color"] = profile.colors.at(i);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void write_profile(const std::filesystem::path &path, const Profile &profile)
{
    write_file(path, dump_indented(profile_to_json(profile)));
}

} // namespace storage
