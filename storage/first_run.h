#pragma once

#include "paths.h"

#include <filesystem>
#include <optional>
#include <string>

namespace storage {

struct FirstRunFailure
{
    std::string description; // "settings.json", "positions.json" or "sliderProfile.json"
    std::filesystem::path path;
    std::string error; // the platform's text
};

// Ensures the snapshot folder and the three data files exist, creating each
// missing one with its default content. Stops at the first file that cannot
// be created. A snapshot folder that cannot be created is no reason to
// refuse a show: why goes to `folder_error` and the files are still made.
std::optional<FirstRunFailure> create_initial_files(
    const Paths &paths, std::string *folder_error = nullptr);

// The "Startup Error" box text for a failure.
std::string startup_error_message(const FirstRunFailure &failure);

} // namespace storage
