/*
 * Tests reading and writing the sixteen fader positions. read_positions takes or skips each
 * element on its own but drops the whole file unless it is an array of exactly FADER_COUNT
 * elements; read_snapshot is stricter, keeping only the values before the first refused one and
 * returning an error text. write_positions writes either the one-line or the indented layout. The
 * element cases come from POSITION_CASES, each set into a file whose other elements come from
 * filler.
 */
#include "file_text.h"
#include "golden.h"
#include "position_cases.h"
#include "positions_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using Read = std::array<std::optional<int>, storage::FADER_COUNT>;

// Each test gets its own temporary folder; positions.json does not exist until a test writes it.
class PositionsFile : public ::testing::Test
{
protected:
    test_support::TempDir dir;
    fs::path file = dir.path() / "positions.json";
};

// Each case sits at a position that moves through all sixteen, so the first
// and the last element are covered as well.
std::size_t case_position(std::size_t n)
{
    // With sixteen positions, case 0 goes at index 0, case 15 at index 15 and case 16 back at
    // index 0.
    return n % storage::FADER_COUNT;
}

TEST_F(PositionsFile, EachElementIsTakenOrSkippedOnItsOwn)
{
    for (std::size_t n = 0; n < test_support::POSITION_CASES.size(); ++n) {
        const auto &c = test_support::POSITION_CASES[n];
        SCOPED_TRACE(c.name);
        const std::size_t at = case_position(n);
        // Only index at holds the case's JSON; the other fifteen elements are filler values.
        test_support::put(file, test_support::positions_with(at, c.json));
        Read expected;
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = test_support::filler(i);
        // An empty c.value means the element is refused, which must leave only that slot empty
        // while the others still read.
        expected[at] = c.value;
        EXPECT_EQ(storage::read_positions(file), expected);
    }
}

TEST_F(PositionsFile, UnusableFileIsIgnoredWhole)
{
    // Seventeen values are made by putting "[1, 2, " before the fifteen without their opening
    // bracket: 2 + 15 = 17.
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
        // The file is removed first so that the missing case really has no file.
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
    // Sixteen one-digit zeros, fifteen ", " separators and two brackets make 16 + 30 + 2 = 48
    // bytes.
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
    // The indented layout must match the golden text byte for byte.
    EXPECT_EQ(test_support::slurp(file), golden::ZERO_POSITIONS);

    const storage::Positions values { 0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 };
    storage::write_positions(file, values, storage::JsonLayout::indented);
    const storage::SnapshotRead read = storage::read_snapshot(file);
    EXPECT_EQ(read.values, std::vector<int>(values.begin(), values.end()));
    EXPECT_EQ(read.error, std::nullopt);
}

// Positions in the message count from 1, so the element at index 8 is reported as "Value 9".
std::string out_of_range(std::size_t position)
{
    return "Value " + std::to_string(position)
        + " is out of range 0\xE2\x80\x93"
          "255.";
}

TEST_F(PositionsFile, SnapshotTakesTheValuesBeforeTheFirstRefusedOne)
{
    for (std::size_t n = 0; n < test_support::POSITION_CASES.size(); ++n) {
        const auto &c = test_support::POSITION_CASES[n];
        SCOPED_TRACE(c.name);
        const std::size_t at = case_position(n);
        test_support::put(file, test_support::positions_with(at, c.json));
        std::vector<int> expected;
        for (std::size_t i = 0; i < storage::FADER_COUNT; ++i)
            expected.push_back(test_support::filler(i));
        const storage::SnapshotRead read = storage::read_snapshot(file);
        // An accepted value gives all sixteen and no error; a refused one gives only the values
        // before it and an error naming position at + 1.
        if (c.value) {
            expected[at] = *c.value;
            EXPECT_EQ(read.values, expected);
            EXPECT_EQ(read.error, std::nullopt);
        } else {
            // resize keeps indices 0 to at - 1, the values read before the refused one.
            expected.resize(at);
            EXPECT_EQ(read.values, expected);
            EXPECT_EQ(read.error, out_of_range(at + 1));
        }
    }
}

TEST_F(PositionsFile, SnapshotStopsAtTheFirstBrokenRule)
{
    // Anything that is not an array of sixteen gets the length message before any value is looked
    // at, even a seventeen-element array holding an out-of-range value.
    const std::string LENGTH = "File must contain exactly 16 values.";
    const struct
    {
        const char *name;
        std::string content;
        std::vector<int> values;
        std::optional<std::string> error;
    } cases[] = {
        { "15 values", "[1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]", {}, LENGTH },
        { "17 values", "[1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]", {}, LENGTH },
        { "an object", R"({"values": [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]})", {},
            LENGTH },
        { "17 values, one out of range", "[1, 300, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]",
            {}, LENGTH },
        { "two refused, the first counts",
            R"([1, 2, 3, 4, 5, 6, 7, 8, 256, 10, 11, "12", 13, 14, 15, 16])",
            { 1, 2, 3, 4, 5, 6, 7, 8 }, out_of_range(9) },
        { "invalid JSON", "[1, 2", {},
            "[json.exception.parse_error.101] parse error at line 1, column 6: syntax error while "
            "parsing array - unexpected end of input; expected ']'" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test_support::put(file, c.content);
        const storage::SnapshotRead read = storage::read_snapshot(file);
        // In "two refused", 256 at index 8 and the string "12" at index 11 are both refused, but
        // only the first is reported, after eight values.
        EXPECT_EQ(read.values, c.values);
        EXPECT_EQ(read.error, c.error);
    }
}

// Nothing is written first, so the read fails on a missing file and the error is the path followed
// by the platform's text.
TEST_F(PositionsFile, SnapshotThatCannotBeReadGivesThePlatformsText)
{
    const storage::SnapshotRead read = storage::read_snapshot(file);
    EXPECT_TRUE(read.values.empty());
    EXPECT_EQ(read.error, file.string() + ": No such file or directory");
}

} // namespace
