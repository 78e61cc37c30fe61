/*
 * Saves and restores the sixteen fader positions through the fake dialogs. Each dialog call takes
 * the next path from file_answers, or nullopt to cancel. The call is recorded in asked, and any
 * error box is recorded in errors(). After every action the test checks three places: the model
 * values, the fader widgets inside faders(), and the next packet inside channels(). Restore checks
 * each value in turn and stops at the first one it refuses. Failures that concern the whole file
 * leave every fader as it was.
 */
#include "app_fixture.h"
#include "fader.h"
#include "file_text.h"
#include "main_window.h"
#include "position_cases.h"

#include <array>
#include <gtest/gtest.h>
#include <string>

using test_support::put;
using test_support::slurp;

namespace {

// Channel i + 1 is read at byte DMX_START + i, so byte 18 holds channel 1 and byte 33 holds
// channel 16.
constexpr std::size_t DMX_START = 18; // channel 1's byte in an ArtDmx packet

class PositionSnapshotTest : public ::testing::Test, protected test_support::AppFixture
{
protected:
    void SetUp() override { start(); }

    std::filesystem::path file() const { return paths.POSITIONS_DIR / "snap.json"; }

    void set_faders(const std::array<int, 16> &values)
    {
        // Sets the model only; faders() then confirms that the widgets followed.
        for (std::size_t i = 0; i < 16; ++i)
            app->faders().set_value(static_cast<int>(i), values[i]);
    }
    // The model's values, which the fader widgets must show too.
    std::array<int, 16> faders() const
    {
        const std::array<int, 16> values = app->faders().values();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(scale(i)->value(), values[static_cast<std::size_t>(i)]) << "fader " << i + 1;
        return values;
    }
    // Channels 1-16 as the next packet carries them.
    std::array<int, 16> channels() const
    {
        const auto packet = app->output().build_packet();
        std::array<int, 16> values {};
        for (std::size_t i = 0; i < 16; ++i)
            values[i] = packet.at(DMX_START + i);
        return values;
    }

    void restore(const std::string &content)
    {
        // The file and the queued answer must be in place before the dialog runs, since the dialog
        // takes the answer at once.
        put(file(), content);
        dialogs.file_answers.push_back(file());
        app->restore_positions_dialog();
    }

    QString last_error() const
    {
        const auto errors = dialogs.errors();
        // Returns an empty QString when no error box was shown.
        return errors.empty() ? QString() : errors.back().detail;
    }

    // Values 1 to 16 are all different, so any channel left untouched can be told apart from a
    // restored one.
    static constexpr std::array<int, 16> OLD = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
        16 };
};

} // namespace

TEST_F(PositionSnapshotTest, SaveThenRestoreGivesFadersAndChannelsBack)
{
    // The saved values include both ends of the byte range, 0 and 255.
    const std::array<int, 16> saved = { 0, 255, 128, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 99 };
    set_faders(saved);
    dialogs.file_answers.push_back(file());
    app->save_positions_dialog();

    const auto &asked = dialogs.asked.back();
    EXPECT_EQ(asked.kind, "save");
    EXPECT_EQ(asked.title, "Save slider positions");
    EXPECT_EQ(asked.detail,
        QString::fromStdString((paths.POSITIONS_DIR / "slider_positions.json").string()));
    EXPECT_EQ(asked.parent, app->window());
    // The saved file is an indented JSON array with one value per line.
    EXPECT_EQ(slurp(file()),
        "[\n  0,\n  255,\n  128,\n  1,\n  2,\n  3,\n  4,\n  5,\n  6,\n  7,\n  8,\n"
        "  9,\n  10,\n  11,\n  12,\n  99\n]");

    set_faders(OLD);
    dialogs.file_answers.push_back(file());
    app->restore_positions_dialog();
    EXPECT_EQ(dialogs.asked.back().title, "Restore slider positions");
    EXPECT_EQ(dialogs.asked.back().detail, QString::fromStdString(paths.POSITIONS_DIR.string()));
    EXPECT_EQ(dialogs.asked.back().parent, app->window());
    EXPECT_EQ(faders(), saved);
    EXPECT_EQ(channels(), saved);
    EXPECT_TRUE(dialogs.errors().empty());
}

TEST_F(PositionSnapshotTest, CancelledDialogsDoNothing)
{
    set_faders(OLD);
    // One cancelling answer for each of the two dialogs.
    dialogs.file_answers = { std::nullopt, std::nullopt };
    app->save_positions_dialog();
    app->restore_positions_dialog();
    EXPECT_FALSE(std::filesystem::exists(paths.POSITIONS_DIR / "slider_positions.json"));
    EXPECT_EQ(faders(), OLD);
    EXPECT_TRUE(dialogs.errors().empty());
}

TEST_F(PositionSnapshotTest, EachValueMustBeANumberWithinTheByteRange)
{
    using test_support::filler;
    for (const test_support::PositionCase &c : test_support::POSITION_CASES) {
        SCOPED_TRACE(std::string(c.name));
        set_faders(OLD);
        const std::size_t errors_before = dialogs.errors().size();
        // Puts each case's text at the third position and filler values everywhere else.
        restore(test_support::positions_with(2, c.json));

        // A restore stops at the refused value: the two before it are applied.
        std::array<int, 16> expected = OLD;
        expected[0] = filler(0);
        expected[1] = filler(1);
        // An accepted case restores all sixteen values, with the case's own value at the third
        // position.
        if (c.value) {
            for (std::size_t i = 0; i < expected.size(); ++i)
                expected[i] = filler(i);
            expected[2] = *c.value;
            EXPECT_EQ(dialogs.errors().size(), errors_before);
        } else {
            ASSERT_EQ(dialogs.errors().size(), errors_before + 1);
            EXPECT_EQ(dialogs.errors().back().title, "Restore Error");
            EXPECT_EQ(dialogs.errors().back().parent, app->window());
            // The refused value is counted from 1, so the third position reads "Value 3".
            EXPECT_EQ(last_error(),
                QString::fromUtf8("Invalid position file:\n"
                                  "Value 3 is out of range 0\u2013255."));
        }
        EXPECT_EQ(faders(), expected);
        EXPECT_EQ(channels(), expected);
    }
}

TEST_F(PositionSnapshotTest, AFailureAtTheNinthKeepsTheFirstEightRestored)
{
    set_faders(OLD);
    // 300 is the ninth value, so faders 1 to 8 take 100 to 107 and faders 9 to 16 keep OLD's 9 to
    // 16.
    restore("[100, 101, 102, 103, 104, 105, 106, 107, 300, 109, 110, 111, 112, 113, 114, 115]");
    EXPECT_EQ(last_error(),
        QString::fromUtf8("Invalid position file:\nValue 9 is out of range 0\u2013255."));
    const std::array<int, 16> expected = { 100, 101, 102, 103, 104, 105, 106, 107, 9, 10, 11, 12,
        13, 14, 15, 16 };
    EXPECT_EQ(faders(), expected);
    EXPECT_EQ(channels(), expected);
}

TEST_F(PositionSnapshotTest, WholeFileFailuresChangeNoFader)
{
    const std::string fifteen = "[1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]";
    const std::string seventeen = "[1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]";
    const std::string broken = "[1, 2,";
    const std::string parser_text = test_support::parser_message(broken);
    // 100000 nested brackets, which make the parser fail with its own message.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');

    const std::pair<std::string, QString> cases[] = {
        { fifteen, "File must contain exactly 16 values." },
        { seventeen, "File must contain exactly 16 values." },
        { "{\"a\": 1}", "File must contain exactly 16 values." },
        { broken, QString::fromStdString(parser_text) },
        { deep, QString::fromStdString(test_support::parser_message(deep)) },
        { std::string(storage::MAX_FILE_SIZE + 1, ' '),
            QString::fromStdString(file().string()) + " is too large (more than 4 MiB)" },
    };
    for (const auto &[content, message] : cases) {
        SCOPED_TRACE(content.substr(0, 40));
        set_faders(OLD);
        restore(content);
        EXPECT_EQ(last_error(), "Invalid position file:\n" + message);
        EXPECT_EQ(faders(), OLD);
        EXPECT_EQ(channels(), OLD);
    }
}

TEST_F(PositionSnapshotTest, PositionsFileOfTheLastExitRestoresLikeAnySnapshot)
{
    // As the last exit wrote it: on one line.
    put(paths.POSITIONS_FILE, "[5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20]");
    const std::array<int, 16> saved { 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 };
    set_faders(OLD);
    dialogs.file_answers.push_back(paths.POSITIONS_FILE);
    app->restore_positions_dialog();
    EXPECT_EQ(faders(), saved);
    EXPECT_TRUE(dialogs.errors().empty());
}

TEST_F(PositionSnapshotTest, SaveFailureShowsTheBoxAndLeavesTheFaders)
{
    set_faders(OLD);
    // The folder named "missing" does not exist, so the save fails with the system's "No such file
    // or directory".
    dialogs.file_answers.push_back(dir.path() / "missing" / "snap.json");
    app->save_positions_dialog();
    ASSERT_EQ(dialogs.errors().size(), 1u);
    EXPECT_EQ(dialogs.errors()[0].title, "Save Error");
    EXPECT_TRUE(last_error().startsWith("Could not save file:\n")) << last_error().toStdString();
    EXPECT_TRUE(last_error().contains("No such file or directory")) << last_error().toStdString();
    EXPECT_EQ(dialogs.errors()[0].parent, app->window());
    EXPECT_EQ(faders(), OLD);
}
