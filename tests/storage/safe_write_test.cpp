/*
 * Tests write_file, which replaces a file through a temporary in the same folder and a rename
 * while keeping its mode, owner and any symlink, and falls back to writing in place where the
 * folder cannot be written, and keep_backup, which keeps unusable bytes beside the file.
 * detail::write_file takes a WriteCall so a test can make the writes fail part way. Checks that
 * rely on permissions run in a child without root's rights, and the folder listing after each
 * write shows whether a temporary was left behind.
 */
#include "file_text.h"
#include "safe_write.h"
#include "safe_write_detail.h"
#include "temp_dir.h"
#include "unprivileged.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using test_support::put;
using test_support::slurp;

// lstat examines a symlink itself rather than its target; a failed call is reported but still
// returns the zeroed struct.
struct stat stat_of(const fs::path &path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

mode_t permissions_of(const fs::path &path)
{
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    return stat_of(path).st_mode & 07777;
}

std::vector<std::string> entries_of(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted so that the comparison does not depend on the order the folder lists its entries in.
    std::sort(names.begin(), names.end());
    return names;
}

class WriteFile : public ::testing::Test
{
protected:
    test_support::TempDir dir;
    fs::path file = dir.path() / "settings.json";
};

TEST_F(WriteFile, NewFileGetsTheContentAndTheUmasksMode)
{
    // The umask can only be read by setting it, so it is set to 0 and put back at once; with a
    // mask of 022 the new file must get 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    storage::write_file(file, "{}");
    EXPECT_EQ(slurp(file), "{}");
    EXPECT_EQ(permissions_of(file), 0666 & ~mask);
    // A single entry shows the temporary was renamed into place, not left beside the file.
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string> { "settings.json" });
}

TEST_F(WriteFile, ReplacementKeepsPermissionBits)
{
    // The old content is longer, so a write in place without truncation would leave its tail
    // behind "new".
    put(file, "old content that is longer");
    ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    storage::write_file(file, "new");
    EXPECT_EQ(slurp(file), "new");
    EXPECT_EQ(permissions_of(file), 0604u);
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string> { "settings.json" });
}

TEST_F(WriteFile, FailurePartWayLeavesThePreviousFileWhole)
{
    put(file, "the previous content");
    std::size_t calls = 0;
    // The first call writes at most 4 bytes and the second fails with ENOSPC, so write_file must
    // go on after a short write and stop at the first error; two calls in all confirm it.
    const storage::detail::WriteCall fail_after_a_few_bytes = [&calls](int fd, const char *data,
                                                                  std::size_t size) -> ssize_t {
        if (++calls > 1) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, std::min<std::size_t>(size, 4));
    };
    try {
        storage::detail::write_file(file, "the new content", fail_after_a_few_bytes);
        ADD_FAILURE() << "no error";
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code().value(), ENOSPC);
        EXPECT_EQ(std::string(error.what()), file.string() + ": No space left on device");
    }
    EXPECT_EQ(calls, 2u);
    // The failure hit the temporary, so the previous file keeps its content and the temporary is
    // gone from the folder.
    EXPECT_EQ(slurp(file), "the previous content");
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string> { "settings.json" });
}

TEST_F(WriteFile, SymlinkStaysALinkAndItsTargetIsWritten)
{
    fs::create_directory(dir.path() / "real");
    const struct
    {
        const char *name;
        fs::path link_text; // relative to the link's folder
        fs::path target;
        bool target_exists;
    } cases[] = {
        { "to an existing file", "real/a.json", dir.path() / "real/a.json", true },
        { "dangling", "real/b.json", dir.path() / "real/b.json", false },
        { "through a second link", "chain.json", dir.path() / "real/a.json", true },
    };
    fs::create_symlink("real/a.json", dir.path() / "chain.json");
    put(dir.path() / "real/a.json", "old");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path link = dir.path() / "link.json";
        fs::remove(link);
        fs::create_symlink(c.link_text, link);
        // Each case writes its own name, so the target shows which case reached it.
        storage::write_file(link, c.name);
        EXPECT_TRUE(fs::is_symlink(link));
        // The link's text must be unchanged; a regular file put in the link's place would fail
        // is_symlink.
        EXPECT_EQ(fs::read_symlink(link), c.link_text);
        EXPECT_EQ(slurp(c.target), c.name);
    }
}

TEST_F(WriteFile, FolderAsTargetFailsAsOpeningItWould)
{
    fs::create_directory(file);
    try {
        storage::write_file(file, "{}");
        ADD_FAILURE() << "no error";
    } catch (const std::system_error &error) {
        // A folder at the path must fail with EISDIR and stay a folder.
        EXPECT_EQ(error.code().value(), EISDIR);
    }
    EXPECT_TRUE(fs::is_directory(file));
}

// The folder lets the child rename over the file, but the file itself is not
// the child's to write: the write must fail as open() does and change nothing.
TEST_F(WriteFile, TargetTheProcessMayNotWriteFailsAndStaysUntouched)
{
    // The child may rename within the folder but may not write the 0444 file, whether it owns it
    // or not.
    ASSERT_TRUE(unprivileged::give_folder(dir.path()));
    for (const bool child_owns_it : { true, false }) {
        SCOPED_TRACE(child_owns_it ? "read-only file of its own" : "file of another user");
        put(file, "protected");
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
        if (child_owns_it) {
            ASSERT_TRUE(unprivileged::give_file(file));
        }
        // The inode is taken so that a replacement by rename, which brings a new inode, would be
        // noticed.
        const ino_t inode = stat_of(file).st_ino;

        const std::string outcome = unprivileged::run([this] {
            std::string text = "write_file: ";
            try {
                storage::write_file(file, "replaced");
                text += "succeeded";
            } catch (const std::system_error &error) {
                text += error.what();
            }
            // A plain open for writing is tried in the same child, so the expected text shows
            // write_file failing just as open does.
            const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
            const int open_error = errno;
            return text + " | open: " + (fd >= 0 ? "succeeded" : std::strerror(open_error));
        });

        EXPECT_EQ(outcome,
            "write_file: " + file.string() + ": Permission denied | open: Permission denied");
        EXPECT_EQ(slurp(file), "protected");
        EXPECT_EQ(stat_of(file).st_ino, inode);
        EXPECT_EQ(permissions_of(file), 0444u);
        EXPECT_EQ(entries_of(dir.path()), std::vector<std::string> { "settings.json" });
        fs::remove(file);
    }
}

// lock_folder keeps the child from creating a temporary in the folder; the file is 0666, so it is
// written in place and keeps its inode.
TEST_F(WriteFile, FolderWithoutWriteAccessFallsBackToWritingInPlace)
{
    put(file, "old content");
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_TRUE(unprivileged::lock_folder(dir.path()));
    const ino_t inode = stat_of(file).st_ino;

    const std::string outcome = unprivileged::run([this] {
        storage::write_file(file, "new");
        return std::string("written");
    });

    EXPECT_EQ(outcome, "written");
    EXPECT_EQ(slurp(file), "new");
    EXPECT_EQ(stat_of(file).st_ino, inode);
}

// Without write access to the folder and with no file to write in place, the write fails with the
// same text open would give, and no file appears.
TEST_F(WriteFile, MissingFileInAFolderWithoutWriteAccessFailsAsOpenWould)
{
    ASSERT_TRUE(unprivileged::lock_folder(dir.path()));
    const std::string outcome = unprivileged::run([this] {
        try {
            storage::write_file(file, "{}");
            return std::string("succeeded");
        } catch (const std::system_error &error) {
            return std::string(error.what());
        }
    });
    EXPECT_EQ(outcome, file.string() + ": Permission denied");
    EXPECT_FALSE(fs::exists(file));
}

// Only root can replace another user's file by a new one; the owner must not
// change under the user's feet when the program runs with root's rights.
TEST_F(WriteFile, ReplacementKeepsTheOwner)
{
    // Only root can make a file owned by another user, so the test is skipped otherwise.
    if (!unprivileged::running_as_root())
        GTEST_SKIP() << "needs root to make a file owned by someone else";
    put(file, "old");
    ASSERT_EQ(::chown(file.c_str(), unprivileged::NOBODY, unprivileged::NOBODY), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    storage::write_file(file, "new");
    EXPECT_EQ(slurp(file), "new");
    EXPECT_EQ(stat_of(file).st_uid, unprivileged::NOBODY);
    EXPECT_EQ(stat_of(file).st_gid, unprivileged::NOBODY);
    EXPECT_EQ(permissions_of(file), 0600u);
}

TEST_F(WriteFile, BackupKeepsTheBytesAndSaysSo)
{
    // The length of 13 keeps the 0xff byte, so the bytes are not valid text for the loader.
    const std::string damaged("{\"ip\": \"10.0\xff", 13);
    // An older backup is already there and must be replaced by the new bytes.
    put(dir.path() / "settings.json.bak", "an older backup");
    std::ostringstream out;
    storage::keep_backup(file, damaged, out);
    EXPECT_EQ(slurp(dir.path() / "settings.json.bak"), damaged);
    EXPECT_EQ(
        out.str(), "Kept a copy of the unusable settings.json as " + file.string() + ".bak\n");
}

} // namespace
