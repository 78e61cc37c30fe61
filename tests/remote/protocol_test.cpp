/*
 * Checks the remote message parser against a table of texts and the expected outcome for each.
 * Every parsed result is named through a variant visit, so that one string compare covers both the
 * type and the fields. It also checks that access codes differ from one generation to the next,
 * have a fixed length and match without regard to case.
 */
#include "access_code.h"
#include "protocol.h"

#include <gtest/gtest.h>

namespace {

// Turns a parsed message into a short string such as "move 3 2", so that a case's expected outcome
// is one literal; any alternative not listed here prints as invalid.
std::string kind(const remote::Message &message)
{
    return std::visit(
        [](const auto &m) -> std::string {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, remote::Hello>)
                return "hello " + m.code.toStdString();
            else if constexpr (std::is_same_v<T, remote::Move>)
                return "move " + std::to_string(m.fader) + " " + std::to_string(m.value);
            else if constexpr (std::is_same_v<T, remote::Restore>)
                return "restore " + m.name.toStdString();
            else if constexpr (std::is_same_v<T, remote::Ping>)
                return "ping";
            else
                return "invalid";
        },
        message);
}

} // namespace

TEST(ParseMessage, TakesOnlyWellFormedMessagesOfKnownTypes)
{
    // A whole-number float such as 2.0 is taken as an integer. Refused are 1.5, 1e400, a quoted
    // number, an unknown or upper-case type, an extra member, a top-level array, truncated text,
    // and overlong code or name strings.
    const std::pair<std::string, std::string> cases[] = {
        { R"({"type":"move","fader":1,"value":0})", "move 1 0" },
        { R"({"type":"move","fader":16,"value":255})", "move 16 255" },
        { R"({"type":"move","fader":3,"value":2.0})", "move 3 2" },
        { R"({"type":"hello","code":"AB12CD"})", "hello AB12CD" },
        { R"({"type":"restore","name":"scene 1.json"})", "restore scene 1.json" },
        { R"({"type":"ping"})", "ping" },
        // Out of range, wrong types, extra or missing members.
        { R"({"type":"move","fader":0,"value":10})", "invalid" },
        { R"({"type":"move","fader":17,"value":10})", "invalid" },
        { R"({"type":"move","fader":1,"value":256})", "invalid" },
        { R"({"type":"move","fader":1,"value":-1})", "invalid" },
        { R"({"type":"move","fader":1,"value":1.5})", "invalid" },
        { R"({"type":"move","fader":"1","value":1})", "invalid" },
        { R"({"type":"move","fader":1,"value":1e400})", "invalid" },
        { R"({"type":"move","fader":1})", "invalid" },
        { R"({"type":"move","fader":1,"value":1,"channel":9})", "invalid" },
        { R"({"type":"hello","code":5})", "invalid" },
        { R"({"type":"restore","name":["a"]})", "invalid" },
        { R"({"type":"MOVE","fader":1,"value":1})", "invalid" },
        { R"({"type":"shutdown"})", "invalid" },
        { R"({"fader":1,"value":1})", "invalid" },
        { R"([{"type":"ping"}])", "invalid" },
        { R"({"type":"ping")", "invalid" },
        { "", "invalid" },
        { std::string(R"({"type":"hello","code":")") + std::string(600, 'A') + "\"}", "invalid" },
        { std::string(R"({"type":"restore","name":")") + std::string(200, 'a') + "\"}", "invalid" },
    };
    for (const auto &[text, expected] : cases) {
        // Traces only the first 80 characters, since two cases run to hundreds.
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_EQ(kind(remote::parse_message(QByteArray::fromStdString(text))), expected);
    }
}

TEST(AccessCode, IsNewEachTimeAndMatchesOnlyItselfWhateverTheCase)
{
    const remote::AccessCode first = remote::AccessCode::generate();
    const remote::AccessCode second = remote::AccessCode::generate();
    EXPECT_EQ(first.text().size(), remote::AccessCode::LENGTH);
    EXPECT_NE(first.text(), second.text());
    EXPECT_TRUE(first.matches(first.text()));
    // The lower-cased code still matches.
    EXPECT_TRUE(first.matches(first.text().toLower()));
    // A prefix, a longer text and the empty text all fail, so a match needs the full code, not
    // just a shared start.
    EXPECT_FALSE(first.matches(first.text().left(5)));
    EXPECT_FALSE(first.matches(first.text() + "X"));
    EXPECT_FALSE(first.matches(""));
    EXPECT_FALSE(remote::AccessCode("AB12CD").matches("AB12CE"));
}
