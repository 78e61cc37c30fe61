/*
 * Joins each fixed file and folder name to the given folder, in the order Paths declares its
 * members.
 */
#include "paths.h"

namespace storage {

Paths make_paths(const std::filesystem::path &script_dir)
{
    return Paths {
        script_dir,
        script_dir / "sliderSaves",
        script_dir / "settings.json",
        script_dir / "sliderProfile.json",
        script_dir / "positions.json",
    };
}

} // namespace storage
