/*
 * Pins the exact text the storage JSON helpers write and what they accept: the one-line and
 * indented layouts, the cases the parser refuses, the bytes and error text of read_text_file, and
 * the truth value of is_true. Each table runs through SCOPED_TRACE so a failure names its case.
 */
#include "file_text.h"
#include "json_text.h"
#include "temp_dir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <system_error>

namespace {

using storage::Json;

// input is parsed, and one_line is the exact text dump_one_line must give for it.
struct LayoutCase
{
    const char *name;
    std::string input;
    std::string one_line;
};

// Each case also goes back through the parser from both layouts unchanged.
TEST(JsonText, OneLineLayoutKeepsOrderNumbersAndEscapes)
{
    // The cases show that object keys keep their file order rather than being sorted, 14.0 stays a
    // float and 1.5e3 is written as 1500.0.
    const LayoutCase cases[] = {
        { "positions", "[255,128,0]", "[255, 128, 0]" },
        { "member order and nesting", R"({"b":1,"a":{"c":[true,null,"x"]},"e":[],"f":{}})",
            R"({"b": 1, "a": {"c": [true, null, "x"]}, "e": [], "f": {}})" },
        { "numbers keep their form", R"([12,14.0,"14",-3,0.5,1.5e3])",
            R"([12, 14.0, "14", -3, 0.5, 1500.0])" },
        { "beyond ASCII, in the BMP and beyond it", "[\"B\xC3\xBChne\",\"\xF0\x9F\x8E\x9B\"]",
            R"(["B\u00fchne", "\ud83c\udf9b"])" },
        { "keys are escaped too", "{\"\xC3\xBC\":1}", R"({"\u00fc": 1})" },
        // DEL is ASCII, but nlohmann escapes it; harmless, and pinned here.
        { "control characters and DEL", "\"\\u007f\\u0001\\n\\\"\"", R"("\u007f\u0001\n\"")" },
        { "scalar", "null", "null" },
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Json value = storage::parse_json(c.input);
        EXPECT_EQ(storage::dump_one_line(value), c.one_line);
        // Both layouts must parse back to a value equal to the first parse, so neither loses a
        // type or a digit.
        EXPECT_EQ(storage::parse_json(storage::dump_one_line(value)), value);
        EXPECT_EQ(storage::parse_json(storage::dump_indented(value)), value);
    }
}

TEST(JsonText, IndentedLayout)
{
    const Json value = storage::parse_json(
        "{\"z\":[1,14.0,{\"k\":\"14\"}],\"b\":{},\"c\":[],\"d\":\"\xC3\xBC\\u007f\"}");
    EXPECT_EQ(storage::dump_indented(value), R"({
  "z": [
    1,
    14.0,
    {
      "k": "14"
    }
  ],
  "b": {},
  "c": [],
  "d": "\u00fc\u007f"
})");
}

TEST(JsonText, ParseRefusesAnythingButOneValue)
{
    // Every text must throw some Json::exception, whichever kind, so the test does not depend on
    // which error the parser raises.
    for (const char *text : { "", "   ", "{\"a\": 1", "1 2", "[1,]", "1e400", "\"\xC3\x28\"" }) {
        SCOPED_TRACE(text);
        EXPECT_THROW(storage::parse_json(text), Json::exception);
    }
}

TEST(JsonText, ReadTextFileReturnsTheBytesAsTheyAre)
{
    test_support::TempDir dir;
    // The length is given because the bytes hold a NUL; these bytes and the CR must come back
    // unchanged, with no text-mode translation.
    const std::string bytes("[1,\0\xff\r\n]", 8);
    test_support::put(dir.path() / "f.json", bytes);
    EXPECT_EQ(storage::read_text_file(dir.path() / "f.json"), bytes);
}

TEST(JsonText, ReadTextFileFailsWithThePlatformsText)
{
    test_support::TempDir dir;
    const struct
    {
        std::filesystem::path path;
        int error;
    } cases[] = { { dir.path() / "missing.json", ENOENT }, { dir.path(), EISDIR } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        try {
            storage::read_text_file(c.path);
            ADD_FAILURE() << "no error";
        } catch (const std::system_error &error) {
            EXPECT_EQ(error.code().value(), c.error);
            EXPECT_EQ(std::string(error.what()),
                c.path.string() + ": " + std::generic_category().message(c.error));
        }
    }
}

// Only false, null, zero numbers including -0.0, the empty string and empty containers count as
// false; strings such as "false" or "0" are true.
TEST(JsonText, TruthOfValues)
{
    const struct
    {
        const char *json;
        bool truth;
    } cases[] = {
        { "false", false },
        { "null", false },
        { "0", false },
        { "0.0", false },
        { "-0.0", false },
        { "\"\"", false },
        { "[]", false },
        { "{}", false },
        { "true", true },
        { "1", true },
        { "-1", true },
        { "0.5", true },
        { "\"false\"", true },
        { "\"0\"", true },
        { "[0]", true },
        { "{\"a\": null}", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(storage::is_true(storage::parse_json(c.json)), c.truth);
    }
}

} // namespace
