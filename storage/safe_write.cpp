#include "safe_write.h"

#include "posix_io.h"
#include "safe_write_detail.h"

#include <array>
#include <charconv>
#include <fcntl.h>
#include <ostream>
#include <random>
#include <sys/stat.h>

namespace storage {

namespace {

namespace fs = std::filesystem;

constexpr int MAX_LINK_HOPS = 40; // the kernel's own limit before ELOOP
constexpr int MAX_TEMP_NAME_TRIES = 100;
constexpr mode_t PERMISSION_BITS = 07777;
constexpr std::string_view TEMP_SUFFIX = ".tmp";
// The temporary name's hex digits hold one value of std::random_device.
constexpr std::size_t MAX_TEMP_DIGITS = 2 * sizeof(std::random_device::result_type);

// Follows a symlinked target to the file it finally names, so that the
// rename replaces that file and leaves the link a link.
fs::path resolve_links(const fs::path &path)
{
    fs::path current = path;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat info
        {
        };
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::error_code error;
        const fs::path next = fs::read_symlink(current, error);
        if (error)
            throw std::system_error(error, path.string());
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    throw_errno(ELOOP, path);
}

void write_all(
    int fd, std::string_view content, const detail::WriteCall &write_call, const fs::path &shown)
{
    while (!content.empty()) {
        const ssize_t written = write_call(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw_errno(errno, shown);
        }
        if (written == 0)
            throw_errno(EIO, shown);
        content.remove_prefix(static_cast<std::size_t>(written));
    }
}

// EINVAL only says that this kind of file (a pipe, a device) has nothing to flush.
void flush_to_disk(int fd, const fs::path &shown)
{
    if (::fsync(fd) != 0 && errno != EINVAL)
        throw_errno(errno, shown);
}

void write_in_place(const fs::path &target, const fs::path &shown, std::string_view content,
    const detail::WriteCall &write_call)
{
    UniqueFd file(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.valid())
        throw_errno(errno, shown);
    write_all(file.get(), content, write_call, shown);
    flush_to_disk(file.get(), shown);
    if (file.close() != 0)
        throw_errno(errno, shown);
}

std::string temp_name(const fs::path &target, std::random_device &random)
{
    std::array<char, 16> digits {};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), random(), 16).ptr;
    return "." + target.filename().string() + "." + std::string(digits.data(), end) + ".tmp";
}

// Removes the temporary file on every way out except a finished rename.
class TempFileGuard
{
public:
    explicit TempFileGuard(fs::path path) : _path(std::move(path)) { }
    ~TempFileGuard()
    {
        if (!_path.empty())
            ::unlink(_path.c_str());
    }
    TempFileGuard(const TempFileGuard &) = delete;
    TempFileGuard &operator=(const TempFileGuard &) = delete;

    void release() { _path.clear(); }

private:
    fs::path _path;
};

// The rename is what makes the replacement all or nothing; the folder sync
// makes the rename itself survive a power cut.
void sync_folder(const fs::path &folder, const fs::path &shown)
{
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder we may write but not read cannot be opened to sync it. The new
    // content is already in place, so reporting a failed write would be wrong.
    if (!dir.valid())
        return;
    flush_to_disk(dir.get(), shown);
    if (dir.close() != 0)
        throw_errno(errno, shown);
}

// Returns false where the folder lets no file be made in it, or the new
// file could not be given the old one's owner: the caller writes in place.
bool replace_via_temp(const fs::path &target, const fs::path &shown, const struct stat *existing,
    std::string_view content, const detail::WriteCall &write_call)
{
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device random;
    fs::path temp_path;
    int fd = -1;
    int open_error = 0;
    for (int attempt = 0; attempt < MAX_TEMP_NAME_TRIES; ++attempt) {
        temp_path = folder / temp_name(target, random);
        // 0666 lets the umask decide, as it would for a file opened in place.
        fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        open_error = errno;
        if (fd >= 0 || open_error != EEXIST)
            break;
    }
    if (fd < 0) {
        if (open_error == EACCES || open_error == EPERM || open_error == EROFS)
            return false;
        throw_errno(open_error, shown);
    }
    UniqueFd file(fd);
    TempFileGuard guard(temp_path);

    if (existing != nullptr) {
        struct stat made
        {
        };
        if (::fstat(file.get(), &made) != 0)
            throw_errno(errno, shown);
        // Before fchmod, since a change of owner clears set-id bits.
        if ((made.st_uid != existing->st_uid || made.st_gid != existing->st_gid)
            && ::fchown(file.get(), existing->st_uid, existing->st_gid) != 0) {
            if (errno == EPERM)
                return false;
            throw_errno(errno, shown);
        }
        if (::fchmod(file.get(), existing->st_mode & PERMISSION_BITS) != 0)
            throw_errno(errno, shown);
    }

    write_all(file.get(), content, write_call, shown);
    flush_to_disk(file.get(), shown);
    if (file.close() != 0)
        throw_errno(errno, shown);
    if (::rename(temp_path.c_str(), target.c_str()) != 0)
        throw_errno(errno, shown);
    guard.release();
    sync_folder(folder, shown);
    return true;
}

} // namespace

namespace detail {

void write_file(const fs::path &path, std::string_view content, const WriteCall &write_call)
{
    const fs::path target = resolve_links(path);
    struct stat existing
    {
    };
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        // A folder, pipe or device: only opening it tells what writing does.
        write_in_place(target, path, content, write_call);
        return;
    }
    // The rename needs only the folder's permission; a file the process may
    // not write must stay as it is, and fail with the error open would give.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        throw_errno(errno, path);
    if (!replace_via_temp(target, path, exists ? &existing : nullptr, content, write_call))
        write_in_place(target, path, content, write_call);
}

} // namespace detail

void write_file(const std::filesystem::path &path, std::string_view content)
{
    detail::write_file(path, content,
        [](int fd, const char *data, std::size_t size) { return ::write(fd, data, size); });
}

void keep_backup(const std::filesystem::path &path, std::string_view bytes, std::ostream &out)
{
    std::filesystem::path backup = path;
    backup += ".bak";
    write_file(backup, bytes);
    out << "Kept a copy of the unusable " << path.filename().string() << " as " << backup.string()
        << std::endl;
}

bool is_temporary_name(std::string_view name)
{
    // "." + target name + "." + lower-case hex digits + ".tmp"
    if (name.size() <= 1 + TEMP_SUFFIX.size() || name.front() != '.'
        || !name.ends_with(TEMP_SUFFIX))
        return false;
    name.remove_prefix(1);
    name.remove_suffix(TEMP_SUFFIX.size());
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    const std::string_view digits = name.substr(dot + 1);
    if (digits.empty() || digits.size() > MAX_TEMP_DIGITS)
        return false;
    for (const char c : digits) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

void remove_stale_temporaries(const std::filesystem::path &folder)
{
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (!is_temporary_name(entry->path().filename().string()))
            continue;
        struct stat info
        {
        };
        if (::lstat(entry->path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(entry->path().c_str());
    }
}

void move_to_backup(const std::filesystem::path &path, std::ostream &out)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    std::filesystem::path backup = path;
    backup += ".bak";
    if (::rename(path.c_str(), backup.c_str()) != 0)
        throw_errno(errno, path);
    out << "Moved the unusable " << path.filename().string() << " aside as " << backup.string()
        << std::endl;
}

} // namespace storage
