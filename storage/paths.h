#pragma once

#include <filesystem>

namespace storage {

// Computed once, from the executable's folder, before anything else runs.
struct Paths
{
    const std::filesystem::path SCRIPT_DIR;
    const std::filesystem::path POSITIONS_DIR;
    const std::filesystem::path SETTINGS_FILE;
    const std::filesystem::path PROFILE_FILE;
    const std::filesystem::path POSITIONS_FILE;
};

Paths make_paths(const std::filesystem::path &script_dir);

} // namespace storage
