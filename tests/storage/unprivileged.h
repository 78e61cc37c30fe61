#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// CI runs as root, for whom permission bits do not stop a write. These run
// the code under test in a child that has dropped root, so the permission
// cases mean the same everywhere.
namespace unprivileged {

constexpr uid_t NOBODY = 65534;

inline bool running_as_root()
{
    return ::geteuid() == 0;
}

// Runs `action` in a child process without root's powers and returns what it
// returned, or a text saying why the child did not get that far.
inline std::string run(const std::function<std::string()> &action)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        ::close(channel[0]);
        std::string result;
        if (running_as_root()
            && (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)) {
            result = "could not drop root";
        } else {
            try {
                result = action();
            } catch (const std::exception &error) {
                result = std::string("exception: ") + error.what();
            }
        }
        const char *data = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            const ssize_t written = ::write(channel[1], data, left);
            if (written <= 0)
                ::_exit(2);
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed: " + result;
    return result;
}

// Lets the child create and rename files in `folder`.
inline bool give_folder(const std::filesystem::path &folder)
{
    if (!running_as_root())
        return true;
    return ::chown(folder.c_str(), NOBODY, NOBODY) == 0 && ::chmod(folder.c_str(), 0755) == 0;
}

// Makes the child the owner of `path`.
inline bool give_file(const std::filesystem::path &path)
{
    return !running_as_root() || ::chown(path.c_str(), NOBODY, NOBODY) == 0;
}

// Lets the child look into `folder` but not change what it holds.
inline bool lock_folder(const std::filesystem::path &folder)
{
    return ::chmod(folder.c_str(), running_as_root() ? 0755 : 0555) == 0;
}

} // namespace unprivileged
