#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

// Wall-clock nanoseconds, the clock of the kernel's receive timestamps, so
// that a start, a key press or a signal can be set against a packet.
std::int64_t realtime_ns();

// The full path of `name` found in PATH, or nothing.
std::optional<std::filesystem::path> find_program(const std::string &name);

struct SpawnOptions
{
    // "NAME=value" entries added to (or replacing in) the inherited environment.
    std::vector<std::string> env;
    // Standard output and error go here; to /dev/null when empty.
    std::filesystem::path output;
    // Becomes the child's standard input when not -1.
    int stdin_fd = -1;
    // Stays open in the child under the same number.
    int inherit_fd = -1;
};

// A started program that is killed when the object goes, so no bench run
// leaves anything behind. Every child is also known to the watchdog.
class Child
{
public:
    Child(const std::vector<std::string> &argv, const SpawnOptions &options = {});
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    pid_t pid() const { return _pid; }
    bool running();
    void signal(int sig);

    // The exit status, or -signal when a signal ended it; nothing while it
    // still runs after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit);

    // Wall-clock time just before exec, and when it was found to have ended.
    std::int64_t started_ns = 0;
    std::int64_t ended_ns = 0;

private:
    pid_t _pid = -1;
    std::optional<int> _status;
};

// Runs a program to its end and returns what it printed, or nothing when it
// failed or ran past `limit` (then it is killed).
std::optional<std::string> capture(const std::vector<std::string> &argv,
    const std::vector<std::string> &env, std::chrono::milliseconds limit);

// After `budget`, or on SIGINT/SIGTERM/SIGHUP, kills every child still
// running and ends the bench.
void install_watchdog(std::chrono::seconds budget);

// A fresh folder under /tmp, removed with its contents when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return _path; }

private:
    std::filesystem::path _path;
};

void write_text(const std::filesystem::path &path, const std::string &text);
std::string read_text(const std::filesystem::path &path);

} // namespace bench
