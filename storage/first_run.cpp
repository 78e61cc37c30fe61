#include "first_run.h"

#include "json_text.h"
#include "positions_file.h"
#include "profile_file.h"
#include "safe_write.h"
#include "settings_file.h"

namespace storage {

namespace {

// The accent of the settings file as it is on disk now, of whatever JSON
// type; a settings file that cannot be used is left for the load to repair.
Json first_run_accent(const std::filesystem::path &settings_file)
{
    try {
        const Json settings = parse_json(read_text_file(settings_file));
        if (settings.is_object() && settings.contains("colorAccent"))
            return settings.at("colorAccent");
    } catch (const std::exception &) { }
    return default_settings().at("colorAccent");
}

// A test of existence only: a folder of the name counts, and content is
// checked by the loaders. An entry that cannot even be looked at counts as
// missing, so that writing it reports why.
bool entry_exists(const std::filesystem::path &path)
{
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

std::optional<FirstRunFailure> create_file(
    const std::filesystem::path &path, const std::string &description, const Json &content)
{
    try {
        write_file(path, dump_indented(content));
    } catch (const std::system_error &error) {
        // The box shows the path on a line of its own already.
        return FirstRunFailure { description, path, error.code().message() };
    } catch (const std::exception &error) {
        return FirstRunFailure { description, path, error.what() };
    }
    return std::nullopt;
}

} // namespace

std::optional<FirstRunFailure> create_initial_files(const Paths &paths, std::string *folder_error)
{
    std::error_code error;
    std::filesystem::create_directories(paths.POSITIONS_DIR, error);
    if (error && folder_error)
        *folder_error = paths.POSITIONS_DIR.string() + ": " + error.message();

    if (!entry_exists(paths.SETTINGS_FILE)) {
        if (auto failure = create_file(paths.SETTINGS_FILE, "settings.json", default_settings()))
            return failure;
    }
    if (!entry_exists(paths.POSITIONS_FILE)) {
        const Json zeros(Positions {});
        if (auto failure = create_file(paths.POSITIONS_FILE, "positions.json", zeros))
            return failure;
    }
    if (!entry_exists(paths.PROFILE_FILE)) {
        const Json profile =
            profile_to_json(default_profile(first_run_accent(paths.SETTINGS_FILE)));
        if (auto failure = create_file(paths.PROFILE_FILE, "sliderProfile.json", profile))
            return failure;
    }
    return std::nullopt;
}

std::string startup_error_message(const FirstRunFailure &failure)
{
    return "Cannot create " + failure.description + ":\n" + failure.path.string()
        + "\n\nError: " + failure.error;
}

} // namespace storage
