/*
 * Tests read_settings and write_settings on files in a temporary folder. Each case seeds or omits
 * settings.json, reads it, and compares three results with expected values: the indented dump of
 * the loaded settings, the write_back flag and the damaged_bytes copy. The ladder shows which
 * inputs fall back to the defaults and which are completed member by member, and that reading
 * leaves the file's bytes as they were. A later test edits three members and checks that a write
 * keeps member order and unknown members and reads back unchanged.
 */
#include "file_text.h"
#include "golden.h"
#include "settings_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

namespace fs = std::filesystem;
using storage::Json;

// One input case for the ladder: the file's bytes, if any, and what read_settings must make of
// them.
struct LadderStep
{
    const char *name;
    std::optional<std::string> content; // nothing: no file at all
    std::string settings; // as written back, which shows the member order
    bool write_back;
    // When set, damaged_bytes must hold exactly the content, so the unreadable bytes can still be
    // kept; otherwise it must be empty.
    bool damaged;
};

TEST(ReadSettings, RepairLadder)
{
    // Missing and empty files give the defaults without damaged bytes. Text that is not a JSON
    // object, or not UTF-8, gives the defaults and hands back its bytes. An object keeps its
    // members, wrong types included, with absent defaults appended after them. Only the last case,
    // which already has all six, needs no write back.
    const LadderStep steps[] = {
        { "missing", std::nullopt, golden::SETTINGS, true, false },
        { "empty", "", golden::SETTINGS, true, false },
        { "cut off in an object", R"({"ip": "10.0.0.5", "maxi)", golden::SETTINGS, true, true },
        { "an array", R"(["ip", "10.0.0.5"])", golden::SETTINGS, true, true },
        { "null", "null", golden::SETTINGS, true, true },
        { "not text in UTF-8", "{\"ip\": \"caf\xe9\"}", golden::SETTINGS, true, true },
        { "only ip", R"({"ip": "10.0.0.5"})", R"({
  "ip": "10.0.0.5",
  "maximized": true,
  "geometry": "1200x1000",
  "colorBackground": "#000000",
  "colorAccent": "#1a1a1a",
  "colorText": "#ffffff"
})",
            true, false },
        { "odd types kept", R"({"maximized": "no", "extra": null, "colorText": 5})", R"({
  "maximized": "no",
  "extra": null,
  "colorText": 5,
  "ip": "127.0.0.1",
  "geometry": "1200x1000",
  "colorBackground": "#000000",
  "colorAccent": "#1a1a1a"
})",
            true, false },
        { "all six in another order and one more", R"({
  "colorText": "#eeeeee",
  "extra": [
    1,
    2.0
  ],
  "ip": "10.0.0.9",
  "geometry": "800x600+100+50",
  "maximized": 0,
  "colorAccent": "#123456",
  "colorBackground": "#111111"
})",
            R"({
  "colorText": "#eeeeee",
  "extra": [
    1,
    2.0
  ],
  "ip": "10.0.0.9",
  "geometry": "800x600+100+50",
  "maximized": 0,
  "colorAccent": "#123456",
  "colorBackground": "#111111"
})",
            false, false },
    };
    for (const LadderStep &step : steps) {
        SCOPED_TRACE(step.name);
        test_support::TempDir dir;
        const fs::path file = dir.path() / "settings.json";
        if (step.content)
            test_support::put(file, *step.content);

        const storage::SettingsLoad load = storage::read_settings(file);

        EXPECT_EQ(storage::dump_indented(load.settings), step.settings);
        EXPECT_EQ(load.write_back, step.write_back);
        EXPECT_EQ(load.damaged_bytes, step.damaged ? step.content : std::nullopt);
        if (step.content) {
            EXPECT_EQ(test_support::slurp(file), *step.content) << "reading never writes";
        }
    }
}

// Nothing could be read, so there is nothing to keep a copy of.
TEST(ReadSettings, FolderOfThatNameGivesTheDefaultsWithoutBackup)
{
    test_support::TempDir dir;
    fs::create_directory(dir.path() / "settings.json");
    const storage::SettingsLoad load = storage::read_settings(dir.path() / "settings.json");
    EXPECT_EQ(load.settings, storage::default_settings());
    EXPECT_TRUE(load.write_back);
    EXPECT_FALSE(load.damaged_bytes);
}

// The program changes only "ip", "maximized" and "geometry", in place.
TEST(WriteSettings, KeepsOrderAndUnknownMembersThroughALaterWrite)
{
    test_support::TempDir dir;
    const fs::path file = dir.path() / "settings.json";
    test_support::put(file,
        R"({"colorText": "#eeeeee", "geometry": "800x600", "extra": {"x": "\u00e9"}, "maximized": true, "ip": "10.0.0.9", "colorBackground": "#111111", "colorAccent": "#123456"})");

    storage::SettingsLoad load = storage::read_settings(file);
    // The seeded file already holds every default member, so nothing is pending before the write
    // below.
    ASSERT_FALSE(load.write_back);
    load.settings["ip"] = "192.168.1.20";
    load.settings["maximized"] = false;
    load.settings["geometry"] = "1024x768+10+20";
    storage::write_settings(file, load.settings);

    EXPECT_EQ(test_support::slurp(file), R"({
  "colorText": "#eeeeee",
  "geometry": "1024x768+10+20",
  "extra": {
    "x": "\u00e9"
  },
  "maximized": false,
  "ip": "192.168.1.20",
  "colorBackground": "#111111",
  "colorAccent": "#123456"
})");
    const storage::SettingsLoad again = storage::read_settings(file);
    // A second read gives the same object and, being complete, asks for no write back.
    EXPECT_EQ(again.settings, load.settings);
    EXPECT_FALSE(again.write_back);
}

} // namespace
