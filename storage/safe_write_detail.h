#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/types.h>

namespace storage::detail {

// Puts bytes into a file descriptor, as write(2) does. Tests pass one that
// fails part way to see what a failed write leaves behind.
using WriteCall = std::function<ssize_t(int fd, const char *data, std::size_t size)>;

// write_file with the system call that writes the content swapped.
void write_file(
    const std::filesystem::path &path, std::string_view content, const WriteCall &write_call);

} // namespace storage::detail
