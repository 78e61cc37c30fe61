/*
 * Tests loading and writing the sixteen-entry slider profile. read_profile takes the path and the
 * accent used for any missing color, and returns a Profile of three parallel arrays, names, fonts
 * and colors, together with damaged_bytes when a file was there but could not be used.
 * write_profile writes each entry indented with only name, font_size and color. The tests check
 * the fallback, which values survive loading, the written layout and that output stays ASCII.
 */
#include "file_text.h"
#include "golden.h"
#include "profile_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

namespace fs = std::filesystem;
using storage::Json;

// Joins count copies of element with ", " in brackets; a non-empty last replaces the final copy,
// so array_of(3, "a", "b") gives "[a, a, b]".
std::string array_of(std::size_t count, const std::string &element, const std::string &last = "")
{
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i)
        text += (i > 0 ? ", " : "") + (i + 1 == count && !last.empty() ? last : element);
    return text + "]";
}

class ProfileFile : public ::testing::Test
{
protected:
    test_support::TempDir dir;
    fs::path file = dir.path() / "sliderProfile.json";
    // The accent is held as Json so it compares directly with the profile's colors, which are Json
    // values.
    Json accent = "#abcdef";
};

TEST_F(ProfileFile, UnusableFileGivesTheWholeDefaultProfile)
{
    const std::string entry = R"({"name": "A", "font_size": 9, "color": "#ff0000"})";
    const struct
    {
        const char *name;
        std::optional<std::string> content;
        bool damaged;
    } cases[] = {
        { "missing", std::nullopt, false },
        { "empty", "", false },
        { "invalid JSON", "[{\"name\": ", true },
        { "an object", R"({"name": "A"})", true },
        { "15 entries", array_of(15, entry), true },
        { "17 entries", array_of(17, entry), true },
        { "an entry that is not an object", array_of(16, entry, "\"G\""), true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        if (c.content)
            test_support::put(file, *c.content);

        // Every case must give the whole default profile, never a mix of loaded and default
        // entries.
        const storage::ProfileLoad load = storage::read_profile(file, accent);

        EXPECT_EQ(load.profile.names, std::vector<Json>(16, ""));
        EXPECT_EQ(load.profile.fonts, std::vector<Json>(16, 12));
        EXPECT_EQ(load.profile.colors, std::vector<Json>(16, accent));
        // Raw bytes are kept only where content was there and refused; a missing file and an empty
        // file give the defaults with nothing to back up.
        EXPECT_EQ(load.damaged_bytes, c.damaged ? c.content : std::nullopt);
    }
}

TEST_F(ProfileFile, FolderOfThatNameGivesTheDefaultsWithoutBackup)
{
    // A folder at the path gives the defaults without keeping bytes for a backup.
    fs::create_directory(file);
    const storage::ProfileLoad load = storage::read_profile(file, accent);
    EXPECT_EQ(load.profile.colors, std::vector<Json>(16, accent));
    EXPECT_FALSE(load.damaged_bytes);
}

// Present values are kept as loaded, whatever their type; missing members
// take their defaults; unknown members are gone after the next write.
TEST_F(ProfileFile, EntriesKeepTheirValuesAndWriteBackWithoutExtras)
{
    std::string text = "[";
    for (int i = 0; i < 16; ++i) {
        if (i > 0)
            text += ", ";
        // Entry 0 has an unknown member and a string font size, entry 3 is empty, entry 5 has
        // values of other types and an unknown member, and the rest are plain with font size 10 +
        // i.
        if (i == 0)
            text += R"({"color": "#ff0000", "extra": 1, "font_size": "14", "name": "Front"})";
        else if (i == 3)
            text += "{}";
        else if (i == 5)
            text += R"({"name": 7, "font_size": 12.5, "font": "Mono"})";
        else
            text += R"({"name": "F)" + std::to_string(i) + R"(", "font_size": )"
                + std::to_string(10 + i) + R"(, "color": "#000000"})";
    }
    test_support::put(file, text + "]");

    const storage::ProfileLoad load = storage::read_profile(file, accent);
    ASSERT_FALSE(load.damaged_bytes);
    const storage::Profile &profile = load.profile;
    EXPECT_EQ(profile.names[0], "Front");
    // The string "14" stays a string; font sizes are not converted to numbers.
    EXPECT_EQ(profile.fonts[0], "14");
    EXPECT_EQ(profile.colors[0], "#ff0000");
    EXPECT_EQ(profile.names[3], "");
    EXPECT_EQ(profile.fonts[3], 12);
    EXPECT_EQ(profile.colors[3], accent);
    EXPECT_EQ(profile.names[5], 7);
    EXPECT_EQ(profile.fonts[5], 12.5);
    EXPECT_EQ(profile.colors[5], accent);
    EXPECT_EQ(profile.names[4], "F4");
    EXPECT_EQ(profile.fonts[4], 14);
    EXPECT_EQ(profile.colors[4], "#000000");

    storage::write_profile(file, profile);
    const std::string written = test_support::slurp(file);
    // One opening line, sixteen entries of five lines each (brace, three members, brace) and one
    // closing line make 1 + 80 + 1 = 82.
    EXPECT_EQ(golden::line_count(written), 82);
    const std::string start = R"([
  {
    "name": "Front",
    "font_size": "14",
    "color": "#ff0000"
  },
  {
    "name": "F1",)";
    EXPECT_EQ(written.substr(0, start.size()), start);
    EXPECT_NE(written.find(R"(
  {
    "name": 7,
    "font_size": 12.5,
    "color": "#abcdef"
  },)"),
        std::string::npos);
    // Unknown members from entries 0 and 5 must not appear in the written file.
    EXPECT_EQ(written.find("extra"), std::string::npos);
    EXPECT_EQ(written.find("Mono"), std::string::npos);

    // The file is read back with another accent; since every entry now has a written color, the
    // colors must match what was written, not the new accent.
    const storage::ProfileLoad again = storage::read_profile(file, "#123456");
    EXPECT_EQ(again.profile.names, profile.names);
    EXPECT_EQ(again.profile.fonts, profile.fonts);
    EXPECT_EQ(again.profile.colors, profile.colors);
}

TEST_F(ProfileFile, NamesBeyondAsciiAreEscapedAndReadBackTheSame)
{
    storage::Profile profile = storage::default_profile("#1a1a1a");
    profile.names[0] = "B\xC3\xBChne"; // U+00FC
    profile.names[1] = "\xE6\x97\xA5\xE6\x9C\xAC"; // two CJK characters
    profile.names[2] = "\xF0\x9F\x8E\x9B"; // beyond the BMP: a surrogate pair
    storage::write_profile(file, profile);

    const std::string written = test_support::slurp(file);
    // Every byte must have its high bit clear, so all text beyond ASCII has gone out as escapes.
    for (const char byte : written)
        ASSERT_EQ(static_cast<unsigned char>(byte) & 0x80, 0) << "not ASCII";
    EXPECT_NE(written.find(R"("name": "B\u00fchne")"), std::string::npos);
    EXPECT_NE(written.find(R"("name": "\u65e5\u672c")"), std::string::npos);
    EXPECT_NE(written.find(R"("name": "\ud83c\udf9b")"), std::string::npos);
    EXPECT_EQ(storage::read_profile(file, "#1a1a1a").profile.names, profile.names);
}

} // namespace
