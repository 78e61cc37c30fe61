#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

namespace storage {

// Replaces a file's content whole, so that a failure or a kill part way
// leaves the old content intact: writes a temporary file beside the target,
// flushes it to disk and renames it over the target, keeping the target's
// permission bits and owner. A symlink is followed and stays a link. A target
// the process may not write fails as opening it for writing would, untouched.
// Where no temporary file can be made beside the target, or only root could
// keep its owner, it falls back to writing in place.
// Throws std::system_error carrying the platform's text.
void write_file(const std::filesystem::path &path, std::string_view content);

// Keeps the bytes of a damaged file as "<name>.bak" beside it, before the
// file is replaced, and says so in one line on `out`. Throws like write_file.
void keep_backup(const std::filesystem::path &path, std::string_view bytes, std::ostream &out);

// Renames a file that could not be read to "<name>.bak", which needs no read
// permission, and says so in one line on `out`. Anything but a regular file
// is left where it is, for the write that follows to fail on. Throws
// std::system_error carrying the platform's text.
void move_to_backup(const std::filesystem::path &path, std::ostream &out);

// Removes the temporary files that write_file left in a folder when it was
// killed between making one and renaming it. Only regular files of exactly
// the names it makes are touched; failures are ignored.
void remove_stale_temporaries(const std::filesystem::path &folder);
// Whether a file name is one write_file gives its temporary files.
bool is_temporary_name(std::string_view name);

} // namespace storage
