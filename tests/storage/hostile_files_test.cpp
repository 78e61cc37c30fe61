/*
 * Checks what the storage loaders, the JSON parser and the file helpers do with files they cannot
 * use: nesting past the limit, files over the size bound, files that cannot be opened, numbers
 * that overflow a double, and stale temporaries left in the folder. Each test builds its input in
 * its own TempDir and checks both what every reader returns and what is left on disk. Checks that
 * need a reader without root's rights hand the folder or file over with the unprivileged helpers
 * and run the reading code through unprivileged::run, which hands a string back to be compared.
 */
#include "file_text.h"
#include "json_text.h"
#include "positions_file.h"
#include "profile_file.h"
#include "safe_write.h"
#include "settings_file.h"
#include "temp_dir.h"
#include "unprivileged.h"

#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using storage::Json;

// Gives depth opening brackets followed by as many closing ones, so depth 3 gives "[[[]]]" and
// depth 0 the empty string.
std::string nested_arrays(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[')
        + std::string(static_cast<std::size_t>(depth), ']');
}

// A settings file with a key missing, so that it is written back at once.
std::string settings_nesting(int depth)
{
    // The braces add one level, so an array nested depth - 1 deep makes the whole text exactly
    // depth levels deep; for depth 3 the value of "x" is "[[]]".
    return R"({"ip": "10.0.0.5", "x": )" + nested_arrays(depth - 1) + "}";
}

// Each loader takes a file it can only refuse, and says so its own way.
void expect_every_loader_refuses(const fs::path &file, const std::string &content)
{
    // The same bytes go to all four readers in turn, so a single case checks that each of them
    // refuses, not only the first.
    test_support::put(file, content);
    // Settings fall back to the defaults, ask to be written back, and return the untouched bytes
    // in damaged_bytes so that they can be kept as a backup.
    const storage::SettingsLoad settings = storage::read_settings(file);
    EXPECT_EQ(settings.settings, storage::default_settings());
    EXPECT_TRUE(settings.write_back);
    EXPECT_EQ(settings.damaged_bytes, content);

    // The fallback profile takes the accent passed in for every color, which is why it is compared
    // with a default built from the same accent.
    const storage::ProfileLoad profile = storage::read_profile(file, "#123456");
    EXPECT_EQ(profile.profile.colors, storage::default_profile("#123456").colors);
    EXPECT_EQ(profile.damaged_bytes, content);

    // read_positions reports no damage; a refusal shows only as a value-initialised result with
    // every element empty.
    EXPECT_EQ(storage::read_positions(file), decltype(storage::read_positions(file)) {});
    // The snapshot reader refuses with no values and an error text; value_or("") turns a missing
    // error into an empty string, so the find fails the check instead of touching an empty
    // optional.
    const storage::SnapshotRead snapshot = storage::read_snapshot(file);
    EXPECT_TRUE(snapshot.values.empty());
    EXPECT_NE(snapshot.error.value_or("").find("parse error"), std::string::npos)
        << snapshot.error.value_or("");
}

// Each case goes past MAX_NESTING in a different way: one level over, far over, an unclosed run of
// brackets, objects rather than arrays, and one that is shallow but wide.
TEST(HostileFiles, NestingBeyondTheLimitIsDamaged)
{
    test_support::TempDir dir;
    const struct
    {
        const char *name;
        std::string content;
    } cases[] = {
        { "one level too deep", settings_nesting(storage::MAX_NESTING + 1) },
        { "far too deep", settings_nesting(100000) },
        { "far too deep, cut off", std::string(100000, '[') },
        { "objects too deep",
            [] {
                std::string text;
                // The loop runs MAX_NESTING + 1 times, so MAX_NESTING + 1 objects open and the
                // same count of braces closes them, one level past the limit.
                for (int i = 0; i <= storage::MAX_NESTING; ++i)
                    text += R"({"a":)";
                return text + "1" + std::string(storage::MAX_NESTING + 1, '}');
            }() },
        // Shallow enough, but so wide at depth that its indented layout would
        // run to megabytes.
        { "deep and wide",
            [] {
                // Three thousand zeros sit 400 levels down; with the two-space indent of the
                // indented layout each of those lines would start with about 800 spaces, some 2.4
                // million bytes in all.
                std::string text(400, '[');
                text += "0";
                for (int i = 1; i < 3000; ++i)
                    text += ",0";
                return text + std::string(400, ']');
            }() },
    };
    // Every case overwrites the same f.json, and SCOPED_TRACE puts the case name on any failure.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expect_every_loader_refuses(dir.path() / "f.json", c.content);
    }
}

// A file exactly at the limit must still parse, its indented form must stay within 1 << 20 bytes
// (1,048,576), and both layouts must parse back to the same value.
TEST(HostileFiles, DeepestFileAcceptedWritesBackSmall)
{
    const std::string text = settings_nesting(storage::MAX_NESTING);
    const Json parsed = storage::parse_json(text);
    const std::size_t written = storage::dump_indented(parsed).size();
    EXPECT_LE(written, std::size_t { 1 } << 20);
    EXPECT_EQ(storage::parse_json(storage::dump_indented(parsed)), parsed);
    EXPECT_EQ(storage::parse_json(storage::dump_one_line(parsed)), parsed);
}

// The first file is 1 + (MAX_FILE_SIZE - 2) + 1 bytes, exactly the bound, and must be read; the
// second is one byte longer and must be refused.
TEST(HostileFiles, FilesOverTheSizeBoundAreRefusedUnread)
{
    test_support::TempDir dir;
    const fs::path file = dir.path() / "f.json";
    // Valid JSON, so only the size can refuse it.
    test_support::put(file, "[" + std::string(storage::MAX_FILE_SIZE - 2, ' ') + "]");
    EXPECT_NO_THROW(storage::read_text_file(file));

    test_support::put(file, "[" + std::string(storage::MAX_FILE_SIZE - 1, ' ') + "]");
    // Only FileTooLarge is caught, so any other exception escapes and fails the test.
    try {
        storage::read_text_file(file);
        ADD_FAILURE() << "no error";
    } catch (const storage::FileTooLarge &error) {
        EXPECT_EQ(std::string(error.what()), file.string() + " is too large (more than 4 MiB)");
    }
    // A file refused for its size counts as unreadable, not damaged: no bytes are kept for a
    // backup, yet the settings still fall back to the defaults and ask to be written back.
    const storage::SettingsLoad settings = storage::read_settings(file);
    EXPECT_TRUE(settings.unreadable && settings.write_back && !settings.damaged_bytes);
    EXPECT_EQ(settings.settings, storage::default_settings());
    const storage::ProfileLoad profile = storage::read_profile(file, "#123456");
    EXPECT_TRUE(profile.unreadable && !profile.damaged_bytes);
    EXPECT_EQ(storage::read_positions(file), decltype(storage::read_positions(file)) {});
    // The snapshot reader hands on the exception's text unchanged as its error.
    EXPECT_EQ(
        storage::read_snapshot(file).error, file.string() + " is too large (more than 4 MiB)");
}

// A missing file gives the defaults without being flagged unreadable; only a file that exists and
// cannot be opened for reading is.
TEST(HostileFiles, OnlyAMissingFileCountsAsMissing)
{
    test_support::TempDir dir;
    const fs::path file = dir.path() / "f.json";
    EXPECT_FALSE(storage::read_settings(file).unreadable);
    EXPECT_FALSE(storage::read_profile(file, "#123456").unreadable);

    // Mode 0200 leaves the owner only write access; the check runs in a child without root's
    // rights, which could otherwise read the file anyway.
    ASSERT_TRUE(unprivileged::give_folder(dir.path()));
    test_support::put(file, R"({"ip": "10.0.0.5"})");
    ASSERT_TRUE(unprivileged::give_file(file));
    ASSERT_EQ(::chmod(file.c_str(), 0200), 0);
    const std::string result = unprivileged::run([&file] {
        // std::to_string of a bool gives "1" or "0", so "11" means both loaders flagged the file
        // unreadable.
        return std::to_string(storage::read_settings(file).unreadable)
            + std::to_string(storage::read_profile(file, "#123456").unreadable);
    });
    EXPECT_EQ(result, "11");
}

// move_to_backup renames and does not read, so a file nobody may read still goes aside with its
// bytes and its mode.
TEST(HostileFiles, AnUnreadableFileIsMovedAsideWhole)
{
    test_support::TempDir dir;
    const fs::path file = dir.path() / "settings.json";
    const fs::path backup = dir.path() / "settings.json.bak";
    test_support::put(file, R"({"ip": "10.0.0.5"})");
    ::chmod(file.c_str(), 0200);
    std::ostringstream said;
    storage::move_to_backup(file, said);
    EXPECT_FALSE(fs::exists(file));
    // The rename keeps the write-only mode, so the backup is opened up before slurp reads it back.
    EXPECT_EQ(fs::status(backup).permissions(), fs::perms::owner_write);
    ::chmod(backup.c_str(), 0600);
    EXPECT_EQ(test_support::slurp(backup), R"({"ip": "10.0.0.5"})");
    EXPECT_EQ(said.str(), "Moved the unusable settings.json aside as " + backup.string() + "\n");

    // A folder is no file to move; the write after it fails on it instead.
    fs::create_directory(file);
    // The stream is cleared so that the check sees only what the second call prints.
    said.str("");
    // With a folder at the path nothing is moved and nothing is printed.
    storage::move_to_backup(file, said);
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(said.str(), "");

    // Where the rename fails, the caller must not replace the file.
    fs::remove(file);
    test_support::put(file, "x");
    fs::remove(backup);
    // A non-empty folder at the backup's name makes the rename fail; the call must throw and leave
    // the original file with its byte in place.
    fs::create_directories(backup / "in");
    EXPECT_THROW(storage::move_to_backup(file, said), std::system_error);
    EXPECT_EQ(test_support::slurp(file), "x");
}

// parse_json throws out_of_range on numbers beyond a double; the overflow-as-null parser reads
// only those numbers as null, while 1e-400 becomes 0.0 and strings and keys holding the same
// characters stay as they are.
TEST(HostileFiles, OverflowingNumbersReadAsNull)
{
    const struct
    {
        const char *text;
        Json expected;
    } cases[] = {
        { "[1e400, 10]", Json::parse("[null, 10]") },
        { "[-1.5E+400,1e-400,\"1e400\",\"\\\"\",2e400]",
            Json::parse(R"([null, 0.0, "1e400", "\"", null])") },
        { R"({"1e400": 1e400})", Json::parse(R"({"1e400": null})") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THROW(storage::parse_json(c.text), Json::out_of_range);
        EXPECT_EQ(storage::parse_json_overflow_as_null(c.text), c.expected);
    }
    // What is not JSON stays not JSON.
    EXPECT_THROW(storage::parse_json_overflow_as_null("[1e400, 1e400"), Json::parse_error);
}

// The cases accept only a leading dot, a non-empty base name, a dot, one to eight lowercase hex
// digits and ".tmp" at the very end.
TEST(HostileFiles, StaleTemporariesAreRecognisedByTheirExactName)
{
    const struct
    {
        const char *name;
        bool temporary;
    } cases[] = {
        { ".settings.json.1a2b3c4d.tmp", true },
        { ".snap.json.0.tmp", true },
        { ".a.b.c.f.tmp", true },
        { "settings.json.1a2b.tmp", false },
        { ".settings.json.1A2B.tmp", false },
        { ".settings.json.123456789.tmp", false },
        { ".settings.json.xyz.tmp", false },
        { ".settings.json..tmp", false },
        { "..1a.tmp", false },
        { ".1a.tmp", false },
        { ".settings.json.1a.tmp~", false },
        { ".tmp", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storage::is_temporary_name(c.name), c.temporary);
    }
}

// Only the regular file with a temporary's name may go; a folder and a symlink with such names
// stay, as does a file whose name lacks the hex digits.
TEST(HostileFiles, OnlyStaleTemporaryFilesAreRemoved)
{
    test_support::TempDir dir;
    const fs::path stale = dir.path() / ".settings.json.c0ffee.tmp";
    const fs::path folder = dir.path() / ".positions.json.ab.tmp";
    const fs::path link = dir.path() / ".sliderProfile.json.cd.tmp";
    const fs::path other = dir.path() / ".settings.json.tmp";
    test_support::put(stale, "{");
    test_support::put(other, "kept");
    fs::create_directory(folder);
    // The link points at the kept file, so a removal that followed the link would delete "kept".
    fs::create_symlink(other, link);
    // A temporary made by the write itself goes on being usable.
    storage::write_file(dir.path() / "settings.json", "{}");

    storage::remove_stale_temporaries(dir.path());
    EXPECT_FALSE(fs::exists(fs::symlink_status(stale)));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(test_support::slurp(other), "kept");
    EXPECT_EQ(test_support::slurp(dir.path() / "settings.json"), "{}");
    // A folder that does not exist must not throw, or the test would fail on the escaping
    // exception.
    storage::remove_stale_temporaries(dir.path() / "missing");
}

} // namespace
