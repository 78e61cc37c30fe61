/*
 * Loads and saves the settings object and fills in the six known keys from default_settings.
 * read_settings never throws. A missing, unreadable or non-object file yields the defaults with
 * write_back set, and the result marks whether the old content must be moved aside or backed up.
 * write_settings dumps whatever object it is given, indented.
 */
#include "settings_file.h"

#include "safe_write.h"

namespace storage {

Json default_settings()
{
    Json settings = Json::object();
    settings["ip"] = "127.0.0.1";
    settings["maximized"] = true;
    settings["geometry"] = "1200x1000";
    settings["colorBackground"] = "#000000";
    settings["colorAccent"] = "#1a1a1a";
    settings["colorText"] = "#ffffff";
    return settings;
}

SettingsLoad read_settings(const std::filesystem::path &path)
{
    SettingsLoad load;
    std::string text;
    try {
        text = read_text_file(path);
    } catch (const std::system_error &error) {
        load.settings = default_settings();
        load.write_back = true;
        // A file we may not read still holds content we must not lose.
        load.unreadable = error.code() != std::errc::no_such_file_or_directory;
        return load;
    } catch (const FileTooLarge &) {
        load.settings = default_settings();
        load.write_back = true;
        load.unreadable = true;
        return load;
    }

    Json parsed;
    try {
        parsed = parse_json(text);
    } catch (const Json::exception &) { }
    if (!parsed.is_object()) {
        load.settings = default_settings();
        load.write_back = true;
        if (!text.empty())
            load.damaged_bytes = std::move(text);
        return load;
    }

    const Json defaults = default_settings();
    // Only absent keys are added, appended in default order; a present key keeps whatever it
    // holds, so {"ip": 5} stays 5, and unknown keys are kept as they stand.
    for (auto known = defaults.begin(); known != defaults.end(); ++known) {
        if (!parsed.contains(known.key())) {
            parsed[known.key()] = known.value();
            load.write_back = true;
        }
    }
    load.settings = std::move(parsed);
    return load;
}

void write_settings(const std::filesystem::path &path, const Json &settings)
{
    write_file(path, dump_indented(settings));
}

} // namespace storage
