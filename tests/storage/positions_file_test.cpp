#include "file_text.h"
#include "golden.h"
#include "positions_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using Read = std::array<std::optional<int>, storage::FADER_COUNT>;

class PositionsFile : public ::testing::Test
{
protected:
    test_support::TempDir dir;
    fs::path file = dir.path() / "positions.json";
};

TEST_F(PositionsFile, EachElementIsTakenOrSkippedOnItsOwn)
{
    test_support::put(file, R"([12.7, 254.99, 0.9, 255.5, -0.5, "128", null, true,
        300, 10, 0, 255, 1e2, false, [], -0.0])");
    const Read expected = { 12, 254, 0, {}, {}, {}, {}, {}, {}, 10, 0, 255, 100, {}, {}, 0 };
    EXPECT_EQ(storage::read_positions(file), expected);
}

TEST_F(PositionsFile, UnusableFileIsIgnoredWhole)
{
    const std::string fifteen = "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]";
    const struct
    {
        const char *name;
        std::optional<std::string> content;
    } cases[] = {
        { "missing", std::nullopt },
        { "empty", "" },
        { "invalid JSON", "[1, 2," },
        { "an object", R"({"0": 1})" },
        { "15 values", fifteen },
        { "17 values", "[1, 2, " + fifteen.substr(1) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        if (c.content)
            test_support::put(file, *c.content);
        EXPECT_EQ(storage::read_positions(file), Read {});
    }
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(storage::read_positions(file), Read {}) << "a folder of that name";
}

TEST_F(PositionsFile, ExitLayoutIsOneLine)
{
    storage::Positions values {};
    storage::write_positions(file, values, storage::JsonLayout::one_line);
    EXPECT_EQ(test_support::slurp(file).size(), 48u);

    values[0] = 255;
    values[1] = 128;
    storage::write_positions(file, values, storage::JsonLayout::one_line);
    EXPECT_EQ(test_support::slurp(file), "[255, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]");
    EXPECT_EQ(storage::read_positions(file),
        (Read { 255, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
}

TEST_F(PositionsFile, SnapshotLayoutIsIndentedAndRestoresTheSameValues)
{
    storage::write_positions(file, storage::Positions {}, storage::JsonLayout::indented);
    EXPECT_EQ(test_support::slurp(file), golden::ZERO_POSITIONS);

    const storage::Positions values { 0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 };
    storage::write_positions(file, values, storage::JsonLayout::indented);
    const storage::SnapshotRead read = storage::read_snapshot(file);
    EXPECT_EQ(read.values, std::vector<int>(values.begin(), values.end()));
    EXPECT_EQ(read.error, std::nullopt);
}

TEST_F(PositionsFile, SnapshotStopsAtTheFirstBrokenRule)
{
    const std::string LENGTH = "File must contain exactly 16 values.";
    const struct
    {
        const char *name;
        std::string content;
        std::vector<int> values;
        std::optional<std::string> error;
    } cases[] = {
        { "reals truncated, bounds included",
            "[0, 255, 12.7, 254.9, 0.0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]",
            { 0, 255, 12, 254, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 }, std::nullopt },
        { "15 values", "[1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]", {}, LENGTH },
        { "17 values", "[1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]", {}, LENGTH },
        { "an object", R"({"values": [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]})", {},
            LENGTH },
        { "ninth out of range", "[1, 2, 3, 4, 5, 6, 7, 8, 256, 10, 11, 12, 13, 14, 15, 16]",
            { 1, 2, 3, 4, 5, 6, 7, 8 },
            "Value 9 is out of range 0\xE2\x80\x93"
            "255." },
        { "text as third", R"([10, 20, "128", 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1])", { 10, 20 },
            "Value 3 is out of range 0\xE2\x80\x93"
            "255." },
        { "255.5 tested before truncation", "[255.5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]",
            {},
            "Value 1 is out of range 0\xE2\x80\x93"
            "255." },
        { "-0.5 tested before truncation", "[1, -0.5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]",
            { 1 },
            "Value 2 is out of range 0\xE2\x80\x93"
            "255." },
        { "true is not a number", "[1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, true]",
            { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 },
            "Value 16 is out of range 0\xE2\x80\x93"
            "255." },
        { "invalid JSON", "[1, 2", {},
            "[json.exception.parse_error.101] parse error at line 1, column 6: syntax error while "
            "parsing array - unexpected end of input; expected ']'" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test_support::put(file, c.content);
        const storage::SnapshotRead read = storage::read_snapshot(file);
        EXPECT_EQ(read.values, c.values);
        EXPECT_EQ(read.error, c.error);
    }
}

TEST_F(PositionsFile, SnapshotThatCannotBeReadGivesThePlatformsText)
{
    const storage::SnapshotRead read = storage::read_snapshot(file);
    EXPECT_TRUE(read.values.empty());
    EXPECT_EQ(read.error, file.string() + ": No such file or directory");
}

} // namespace
