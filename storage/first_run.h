#pragma once

#include "paths.h"

#include <filesystem>
#include <optional>
#include <string>

namespace storage {

struct FirstRunFailure
{
    std::string
        description; // "settings.json", "positions.json", "sliderProfile.json" or "sliderSaves"
    std::filesystem::path path;
    std::string error; // the platform's text
};

// Ensures the snapshot folder and the three data files exist, creating each
// missing one with its default content. Stops at the first failure.
std::optional<FirstRunFailure> create_initial_files(const Paths &paths);

// The "Startup Error" box text for a failure.
std::string startup_error_message(const FirstRunFailure &failure);

} // namespace storage
