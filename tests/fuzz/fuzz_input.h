#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// The loaders take a path, so each input goes through a real file, as it
// would at start-up.
namespace fuzz {

// A folder in memory where there is one: on a disk, rewriting the file for
// every input costs several times more than the loading under test.
inline std::filesystem::path scratch_folder()
{
    std::error_code ignored;
    if (std::filesystem::is_directory("/dev/shm", ignored) && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

class InputFile
{
public:
    InputFile() : _path(scratch_folder() / ("quendal-fuzz-" + std::to_string(::getpid()) + ".json"))
    { }
    ~InputFile()
    {
        std::error_code ignored;
        std::filesystem::remove(_path, ignored);
    }
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    const std::filesystem::path &hold(const std::uint8_t *data, std::size_t size)
    {
        std::ofstream out(_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
        out.close();
        if (!out)
            std::abort();
        return _path;
    }

private:
    std::filesystem::path _path;
};

// A broken promise of the loaders is a crash, so that libFuzzer keeps the input.
inline void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace fuzz
