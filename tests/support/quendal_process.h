#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace test_support {

// Gives the calling process a mount namespace of its own in which
// `resolv_conf` stands in for /etc/resolv.conf, so that only it and its
// children ask the name server given there. Needs root. Returns what
// failed, with errno set, or nullptr.
inline const char *use_own_resolv_conf(const std::filesystem::path &resolv_conf)
{
    if (::unshare(CLONE_NEWNS) != 0)
        return "unshare(CLONE_NEWNS)";
    // Otherwise the bind mount would show through to the machine.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "making / private";
    if (::mount(resolv_conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return "bind-mounting /etc/resolv.conf";
    return nullptr;
}

// Why a child process could not be given its own resolv.conf, or "" when
// it can.
inline std::string own_resolv_conf_unavailable(const std::filesystem::path &resolv_conf)
{
    int report[2] = { -1, -1 };
    if (::pipe(report) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return std::string("fork: ") + std::strerror(errno);
    }
    if (child == 0) {
        ::close(report[0]);
        if (const char *failed = use_own_resolv_conf(resolv_conf)) {
            const std::string why = std::string(failed) + ": " + std::strerror(errno);
            [[maybe_unused]] const ssize_t ignored = ::write(report[1], why.data(), why.size());
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    std::string why;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(report[0], buffer, sizeof buffer)) > 0)
        why.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return why.empty() ? std::string("the probe process failed") : why;
    return "";
}

struct ProcessOptions
{
    // Run as this user and group (only possible as root).
    std::optional<uid_t> user;
    // Take away write permission on the data folder before the start.
    bool read_only_data_dir = false;
    // Signals the process starts with ignored, as nohup or a shell's
    // background job leaves them.
    std::vector<int> ignored_signals;
    // Standard output is a pipe whose reader has already gone, as with
    // `quendal | head -c 10` once head is done: writing to it raises SIGPIPE.
    bool stdout_reader_gone = false;
    // Look host names up through this file instead of /etc/resolv.conf,
    // seen by the program alone (root only, see use_own_resolv_conf).
    std::optional<std::filesystem::path> resolv_conf;
};

// The real quendal executable, copied into a data folder of its own and
// started headless. Its standard output goes to `stdout_path`.
class QuendalProcess
{
public:
    using Options = ProcessOptions;

    QuendalProcess(const std::filesystem::path &built_executable,
        const std::filesystem::path &data_dir, std::filesystem::path stdout_path,
        Options options = {})
        : _stdout_path(std::move(stdout_path))
    {
        executable = data_dir / "quendal";
        std::filesystem::copy_file(
            built_executable, executable, std::filesystem::copy_options::overwrite_existing);
        if (options.read_only_data_dir) {
            using std::filesystem::perms;
            std::filesystem::permissions(data_dir,
                perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec
                    | perms::others_read | perms::others_exec);
        }
        int gone_pipe[2] = { -1, -1 };
        if (options.stdout_reader_gone && ::pipe(gone_pipe) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe");
        started = std::chrono::steady_clock::now();
        _pid = ::fork();
        if (_pid < 0)
            throw std::system_error(errno, std::generic_category(), "fork");
        if (_pid == 0) {
            if (options.stdout_reader_gone) {
                ::close(gone_pipe[0]);
                ::dup2(gone_pipe[1], STDOUT_FILENO);
                ::close(gone_pipe[1]);
            } else if (const int fd =
                           ::open(_stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                       fd >= 0) {
                ::dup2(fd, STDOUT_FILENO);
                ::close(fd);
            }
            for (int sig : options.ignored_signals)
                ::signal(sig, SIG_IGN);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            if (options.resolv_conf && use_own_resolv_conf(*options.resolv_conf) != nullptr)
                ::_exit(125);
            if (options.user) {
                if (::setgid(*options.user) != 0 || ::setuid(*options.user) != 0)
                    ::_exit(126);
            }
            ::execl(executable.c_str(), executable.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        if (options.stdout_reader_gone) {
            ::close(gone_pipe[0]);
            ::close(gone_pipe[1]);
        }
    }

    ~QuendalProcess()
    {
        if (!_status) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
    }
    QuendalProcess(const QuendalProcess &) = delete;
    QuendalProcess &operator=(const QuendalProcess &) = delete;

    pid_t pid() const { return _pid; }

    void signal(int sig) { ::kill(_pid, sig); }

    // The exit status, or -signal when a signal ended it; nothing if it is
    // still running after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!_status) {
            int raw = 0;
            const pid_t done = ::waitpid(_pid, &raw, WNOHANG);
            if (done == _pid)
                _status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
            else if (std::chrono::steady_clock::now() >= until)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return _status;
    }

    // True once the process catches `sig`: from then on it is safe to send.
    bool catches(int sig) const
    {
        const std::string status = read("/proc/" + std::to_string(_pid) + "/status");
        const auto at = status.find("SigCgt:");
        if (at == std::string::npos)
            return false;
        const unsigned long long mask = std::stoull(status.substr(at + 7), nullptr, 16);
        return (mask >> (sig - 1)) & 1ULL;
    }

    std::string output() const { return read(_stdout_path); }

    std::filesystem::path executable;
    std::chrono::steady_clock::time_point started;

private:
    static std::string read(const std::filesystem::path &path)
    {
        std::string text;
        if (FILE *file = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                text.append(buffer, n);
            std::fclose(file);
        }
        return text;
    }

    std::filesystem::path _stdout_path;
    pid_t _pid = -1;
    std::optional<int> _status;
};

// Polls `condition` every millisecond for at most `limit`.
template <typename Condition> bool eventually(Condition condition, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace test_support
