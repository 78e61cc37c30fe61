#pragma once

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace storage {

// The error texts the program shows are the platform's: "<path>: <strerror>".
[[noreturn]] inline void throw_errno(int error, const std::filesystem::path &path)
{
    throw std::system_error(error, std::generic_category(), path.string());
}

// Owns a file descriptor. close() hands back its result for writers, where a
// failed close can mean lost data; the destructor is for error paths only.
class UniqueFd
{
public:
    explicit UniqueFd(int fd) : _fd(fd) { }
    ~UniqueFd()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return _fd; }
    bool valid() const { return _fd >= 0; }

    // Returns close()'s result, with errno set on failure.
    int close()
    {
        const int fd = _fd;
        _fd = -1;
        return ::close(fd);
    }

private:
    int _fd;
};

} // namespace storage
