/*
 * Tests the first-run setup in a fresh temporary folder. It checks which files and which snapshot
 * folder are made, byte for byte against golden texts, and that present entries are left alone. It
 * also checks which accent the new profile takes and how a failure is reported. Permission
 * failures come from locking the folder and running the call unprivileged, since a privileged
 * process could still write there.
 */
#include "file_text.h"
#include "first_run.h"
#include "golden.h"
#include "temp_dir.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using test_support::put;
using test_support::slurp;

class FirstRun : public ::testing::Test
{
protected:
    test_support::TempDir dir;
    // dir is declared first, so it exists before this initializer runs, and every path points
    // inside it.
    storage::Paths paths = storage::make_paths(dir.path());
};

TEST_F(FirstRun, EmptyFolderGetsTheDefaultFiles)
{
    EXPECT_EQ(storage::create_initial_files(paths), std::nullopt);

    EXPECT_TRUE(fs::is_directory(dir.path() / "sliderSaves"));
    EXPECT_EQ(slurp(dir.path() / "settings.json"), golden::SETTINGS);
    EXPECT_EQ(slurp(dir.path() / "positions.json"), golden::ZERO_POSITIONS);
    EXPECT_EQ(slurp(dir.path() / "sliderProfile.json"), golden::default_profile("\"#1a1a1a\""));
    // Line counts pin the indented layout, which a reformat with the same content would change.
    EXPECT_EQ(golden::line_count(golden::SETTINGS), 8);
    EXPECT_EQ(golden::line_count(golden::ZERO_POSITIONS), 18);
    EXPECT_EQ(golden::line_count(golden::default_profile("\"#1a1a1a\"")), 82);
}

// The accent comes from the settings file as it is on disk, which is left
// for the settings load to repair.
TEST_F(FirstRun, ProfileTakesTheAccentOfTheSettingsOnDisk)
{
    // The accent is copied as raw JSON text, so a number such as 7 lands in the profile as 7.
    // Unreadable, empty, non-object or accentless settings give the default #1a1a1a.
    const struct
    {
        const char *name;
        std::string settings;
        std::string color;
    } cases[] = {
        { "own accent", R"({"colorAccent": "#ff8800"})", "\"#ff8800\"" },
        { "invalid JSON", R"({"colorAccent": "#ff8800")", "\"#1a1a1a\"" },
        { "no colorAccent", R"({"ip": "10.0.0.5"})", "\"#1a1a1a\"" },
        { "not an object", R"(["colorAccent", "#ff8800"])", "\"#1a1a1a\"" },
        { "empty", "", "\"#1a1a1a\"" },
        { "accent of another type", R"({"colorAccent": 7})", "7" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing only the profile makes each round create it again, while the settings file
        // stays present and untouched.
        fs::remove(paths.PROFILE_FILE);
        put(paths.SETTINGS_FILE, c.settings);

        EXPECT_EQ(storage::create_initial_files(paths), std::nullopt);

        EXPECT_EQ(slurp(paths.PROFILE_FILE), golden::default_profile(c.color));
        EXPECT_EQ(slurp(paths.SETTINGS_FILE), c.settings);
    }
}

TEST_F(FirstRun, PresentEntriesAreNotTouched)
{
    put(paths.SETTINGS_FILE, "");
    // A folder in place of the positions file still counts as present.
    fs::create_directory(paths.POSITIONS_FILE);
    put(paths.PROFILE_FILE, "[{\"name\": ");

    EXPECT_EQ(storage::create_initial_files(paths), std::nullopt);

    EXPECT_EQ(slurp(paths.SETTINGS_FILE), "");
    EXPECT_TRUE(fs::is_directory(paths.POSITIONS_FILE));
    EXPECT_EQ(slurp(paths.PROFILE_FILE), "[{\"name\": ");
    EXPECT_TRUE(fs::is_directory(paths.POSITIONS_DIR));
}

TEST_F(FirstRun, DeletedSnapshotFolderIsCreatedAgain)
{
    ASSERT_EQ(storage::create_initial_files(paths), std::nullopt);
    put(paths.SETTINGS_FILE, R"({"ip": "10.0.0.5"})");
    fs::remove(paths.POSITIONS_DIR);

    EXPECT_EQ(storage::create_initial_files(paths), std::nullopt);

    EXPECT_TRUE(fs::is_directory(paths.POSITIONS_DIR));
    EXPECT_EQ(slurp(paths.SETTINGS_FILE), R"({"ip": "10.0.0.5"})");
}

TEST_F(FirstRun, SnapshotFolderThatCannotBeMadeIsReportedAndTheFilesAreStillMade)
{
    // A regular file where the snapshot folder goes makes the folder impossible to create.
    put(paths.POSITIONS_DIR, "a file in the way");

    std::string folder_error;
    // The folder problem goes into the out-parameter, yet the return stays nullopt because every
    // file was made.
    EXPECT_FALSE(storage::create_initial_files(paths, &folder_error));

    EXPECT_TRUE(folder_error.starts_with(paths.POSITIONS_DIR.string() + ": ")) << folder_error;
    // The message is the path, a colon and a space, then a non-empty reason.
    EXPECT_GT(folder_error.size(), paths.POSITIONS_DIR.string().size() + 2);
    for (const fs::path &file : { paths.SETTINGS_FILE, paths.POSITIONS_FILE, paths.PROFILE_FILE })
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_EQ(slurp(paths.POSITIONS_DIR), "a file in the way");
}

// The data folder refuses new files, while the snapshot folder is there.
TEST_F(FirstRun, FailureNamesTheFirstMissingFile)
{
    const struct
    {
        std::vector<fs::path> present;
        std::string description;
        fs::path path;
    } cases[] = {
        { {}, "settings.json", paths.SETTINGS_FILE },
        { { paths.SETTINGS_FILE }, "positions.json", paths.POSITIONS_FILE },
        { { paths.SETTINGS_FILE, paths.POSITIONS_FILE }, "sliderProfile.json", paths.PROFILE_FILE },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.description);
        // Gives back write access first, since the previous round locked the folder.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
        for (const fs::path &file :
            { paths.SETTINGS_FILE, paths.POSITIONS_FILE, paths.PROFILE_FILE })
            fs::remove(file);
        fs::create_directories(paths.POSITIONS_DIR);
        for (const fs::path &file : c.present)
            put(file, "{}");
        ASSERT_TRUE(unprivileged::lock_folder(dir.path()));

        // The call runs unprivileged and reports back as one string, so a failure, or its absence,
        // can be compared whole.
        const std::string outcome = unprivileged::run([this] {
            const auto failure = storage::create_initial_files(paths);
            if (!failure)
                return std::string("no failure");
            return failure->description + "|" + failure->path.string() + "|" + failure->error;
        });

        EXPECT_EQ(outcome, c.description + "|" + c.path.string() + "|Permission denied");
        // Files are made in the order settings, positions, profile, and the first refusal stops
        // the run, so positions exists only when it was put there in advance.
        EXPECT_EQ(fs::exists(paths.POSITIONS_FILE), c.present.size() >= 2);
        EXPECT_FALSE(fs::exists(paths.PROFILE_FILE));
    }
}

TEST(StartupErrorMessage, NamesTheFileItsPathAndTheError)
{
    // The message joins the description, path and error with fixed line breaks.
    const storage::FirstRunFailure failure { "positions.json", "/opt/q/positions.json",
        "Permission denied" };
    EXPECT_EQ(storage::startup_error_message(failure),
        "Cannot create positions.json:\n/opt/q/positions.json\n\nError: Permission denied");
}

} // namespace
