/*
 * Starts child programs with a merged environment and chosen redirections, waits for them or
 * captures their output, kills them all from a watchdog, and handles temporary folders and text
 * files. spawn() is the fork-and-exec path shared by Child and capture(). Each pid it returns is
 * entered into a fixed table of atomic slots with remember() and removed with forget() once
 * reaped. kill_all_and_exit() walks that table from a signal handler. Child caches its exit
 * status, so waiting, signalling and destruction stop acting once the status is known.
 */
#include "bench_process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace bench {

namespace {

// The watchdog's signal handler can only reach plain memory, hence the one
// global of this program.
constexpr std::size_t MAX_CHILDREN = 64;
// A slot holding 0 is free; once all 64 slots are taken, remember() leaves a further pid out of
// the table.
std::atomic<pid_t> children[MAX_CHILDREN];

void remember(pid_t pid)
{
    for (auto &slot : children) {
        pid_t empty = 0;
        // compare_exchange only claims a slot that is still 0, so two threads never take the same
        // slot.
        if (slot.compare_exchange_strong(empty, pid))
            return;
    }
}

void forget(pid_t pid)
{
    for (auto &slot : children) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

// Runs as a signal handler, so it calls only kill, write and _exit. SIGALRM from the budget exits
// with 3; any other signal exits with 128 plus its number, e.g. 130 for SIGINT.
void kill_all_and_exit(int sig)
{
    for (auto &slot : children) {
        const pid_t pid = slot.load();
        if (pid > 0)
            ::kill(pid, SIGKILL);
    }
    const char *message = sig == SIGALRM
        ? "\nstream_bench: time budget used up; every child was killed\n"
        : "\nstream_bench: interrupted; every child was killed\n";
    const ssize_t ignored = ::write(STDERR_FILENO, message, std::strlen(message));
    (void)ignored;
    ::_exit(sig == SIGALRM ? 3 : 128 + sig);
}

// An override removes every inherited entry whose name, the part before '=', matches it, and all
// overrides are then appended in their given order; e.g. PATH=/x drops the inherited PATH and adds
// PATH=/x at the end.
std::vector<std::string> merged_environment(const std::vector<std::string> &overrides)
{
    std::vector<std::string> merged;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto &o : overrides)
            replaced = replaced || o.substr(0, o.find('=')) == name;
        if (!replaced)
            merged.push_back(text);
    }
    merged.insert(merged.end(), overrides.begin(), overrides.end());
    return merged;
}

// The pointers point into `strings`, which must outlive them and must not be resized; the trailing
// nullptr ends the list as exec requires.
std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> result;
    result.reserve(strings.size() + 1);
    for (auto &s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

pid_t spawn(const std::vector<std::string> &argv, const SpawnOptions &options, int stdout_fd)
{
    // Everything the child needs is built before fork: after it, only
    // async-signal-safe calls are allowed.
    std::vector<std::string> args = argv;
    std::vector<std::string> env = merged_environment(options.env);
    std::vector<char *> arg_pointers = pointers(args);
    std::vector<char *> env_pointers = pointers(env);
    const std::string output = options.output.empty() ? "/dev/null" : options.output.string();
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (pid > 0)
        return pid;

    // Dies with the bench even when the bench itself is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // PR_SET_PDEATHSIG cannot fire for a parent that died before the call, so a changed parent pid
    // means the bench is already gone and the child quits with 125.
    if (::getppid() != parent)
        ::_exit(125);
    // When stdout_fd is given, as capture() does, only standard output goes to it and standard
    // error goes to /dev/null. Otherwise the truncated output file receives both.
    const int out =
        stdout_fd >= 0 ? stdout_fd : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
        if (stdout_fd < 0)
            ::dup2(out, STDERR_FILENO);
    }
    if (stdout_fd >= 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, STDERR_FILENO);
    }
    if (options.stdin_fd >= 0) {
        ::dup2(options.stdin_fd, STDIN_FILENO);
    } else {
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, STDIN_FILENO);
    }
    // Clearing FD_CLOEXEC lets this one descriptor survive exec under its own number; 127 below is
    // the exit code when exec itself fails.
    if (options.inherit_fd >= 0)
        ::fcntl(options.inherit_fd, F_SETFD, 0);
    ::execvpe(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    ::_exit(127);
}

} // namespace

std::int64_t realtime_ns()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Tries each PATH folder in order, skipping empty entries, and returns the first candidate this
// process may execute; without PATH it searches /usr/bin, then /bin.
std::optional<std::filesystem::path> find_program(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// The pid enters the watchdog's table straight after fork, so an alarm from then on kills this
// child too.
Child::Child(const std::vector<std::string> &argv, const SpawnOptions &options)
{
    started_ns = realtime_ns();
    _pid = spawn(argv, options, -1);
    remember(_pid);
}

// A child whose status is still unknown is killed and reaped, so it neither outlives its object
// nor stays a zombie.
Child::~Child()
{
    if (!_status) {
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
        forget(_pid);
    }
}

bool Child::running()
{
    return !wait(std::chrono::milliseconds(0));
}

void Child::signal(int sig)
{
    if (!_status)
        ::kill(_pid, sig);
}

// Checks waitpid with WNOHANG every 0.5 ms until the child is reaped or `limit` passes. A limit of
// 0 makes a single check, which is how running() works, and a status already set is returned at
// once.
std::optional<int> Child::wait(std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!_status) {
        int raw = 0;
        if (::waitpid(_pid, &raw, WNOHANG) == _pid) {
            ended_ns = realtime_ns();
            // A normal exit gives its code, and a signal gives its number negated, e.g. -9 for
            // SIGKILL.
            _status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
            forget(_pid);
        } else if (std::chrono::steady_clock::now() >= until) {
            break;
        } else {
            // Fine enough for an exit time read in tenths of a second.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    return _status;
}

std::optional<std::string> capture(const std::vector<std::string> &argv,
    const std::vector<std::string> &env, std::chrono::milliseconds limit)
{
    int fds[2];
    // O_CLOEXEC on both ends keeps the pipe out of the child except as its duplicated standard
    // output.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    SpawnOptions options;
    options.env = env;
    pid_t pid = -1;
    try {
        pid = spawn(argv, options, fds[1]);
    } catch (const std::system_error &) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    remember(pid);
    ::close(fds[1]);

    std::string text;
    const auto until = std::chrono::steady_clock::now() + limit;
    bool overran = false;
    // Reads until end of file, a read error, or the time limit. A poll that times out or fails
    // loops back and leaves ending the loop to the remaining-time check.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            overran = true;
            break;
        }
        pollfd ready { fds[0], POLLIN, 0 };
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (overran)
        ::kill(pid, SIGKILL);
    // The child is always reaped before returning, after being killed if it overran.
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    forget(pid);
    if (overran || !WIFEXITED(raw) || WEXITSTATUS(raw) != 0)
        return std::nullopt;
    return text;
}

// All four signals share one handler with an empty mask. alarm() delivers SIGALRM after the budget
// in whole seconds, and a budget of 0 arms no alarm at all.
void install_watchdog(std::chrono::seconds budget)
{
    struct sigaction action
    {
    };
    action.sa_handler = kill_all_and_exit;
    sigemptyset(&action.sa_mask);
    for (int sig : { SIGALRM, SIGINT, SIGTERM, SIGHUP })
        ::sigaction(sig, &action, nullptr);
    ::alarm(static_cast<unsigned>(budget.count()));
}

// mkdtemp replaces the six X's in place and creates the folder, throwing with errno when it
// cannot.
TempDir::TempDir()
{
    std::string pattern = "/tmp/quendal-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    _path = pattern;
}

// Errors are collected and dropped so the destructor never throws.
TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

void write_text(const std::filesystem::path &path, const std::string &text)
{
    // In place, not replaced: a bind mount keeps showing the same inode.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

// An unopenable file gives an empty string, since the stream is never checked.
std::string read_text(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace bench
