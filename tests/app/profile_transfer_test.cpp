/*
 * Drives the slider editor's Export and Import buttons through the editor fixture. Each press is
 * preceded by a file or colour answer queued on the fake dialogs. Export must write the rows as
 * the editor shows them, in the profile's indented JSON form, while the profile, its file and the
 * faders stay as they were until Save. Import must fill the editor's rows one entry at a time and
 * stop at the first bad entry. Every import failure is one error dialog whose text starts with
 * "Failed to load profile:". SetUp opens the editor, so each test begins with it on screen.
 */
#include "editor_fixture.h"
#include "fader.h"

#include <QLabel>

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

using test_support::put;
using test_support::ShownRow;
using test_support::slurp;

namespace {

// Seeds a profile whose first name has blanks at both ends and whose second size is a decimal, so
// export and import show how such values are trimmed or kept.
class ProfileTransferTest : public test_support::EditorTest
{
protected:
    // The profile must be seeded before start() so the app loads it, and the editor can only be
    // opened from the started app.
    void SetUp() override
    {
        storage::Profile profile = numbered_profile();
        // Blanks at both ends: export writes this name trimmed, as "Key".
        profile.names[0] = " Key ";
        // Not a whole number, so export writes this size as 12, as the expectations below show.
        profile.fonts[1] = 14.0;
        seed_profile(profile);
        start();
        open_editor();
    }

    // The chosen file lives in the fixture's directory, so a test writes nothing outside it.
    std::filesystem::path file() const { return dir.path() / "chosen.json"; }

    // Writes the content to the chosen file, queues that path as the next file dialog's answer and
    // then presses Import, so the file is read the same way as one a user picked.
    void import_text(const std::string &content)
    {
        put(file(), content);
        dialogs.file_answers.push_back(file());
        press("import_button");
    }

    // Entry k: name "i<k+1>", size 20, colour "#ff00" + two hex digits of k.
    static storage::Json importable()
    {
        storage::Json entries = storage::Json::array();
        for (int k = 0; k < 16; ++k) {
            char color[8];
            // For k = 10 this gives "#ff000a"; the buffer holds those 7 characters plus the
            // terminator.
            std::snprintf(color, sizeof color, "#ff00%02x", k);
            entries.push_back({ { "name", "i" + std::to_string(k + 1) }, { "font_size", 20 },
                { "color", color } });
        }
        return entries;
    }

    // The row the editor should show after importing entry k of importable(); the size appears as
    // the text "20".
    static ShownRow imported_row(int k)
    {
        char color[8];
        std::snprintf(color, sizeof color, "#ff00%02x", k);
        return { "i" + QString::number(k + 1), "20", color };
    }

    // Empty when no error was shown, so a test never reads back() from an empty list.
    QString last_error() const
    {
        const auto errors = dialogs.errors();
        return errors.empty() ? QString() : errors.back().detail;
    }
};

} // namespace

// A name edit and a colour pick that were never saved still go into the exported file.
TEST_F(ProfileTransferTest, ExportWritesTheRowsAsTheyStandAndTouchesNothingElse)
{
    const std::string profile_before = slurp(paths.PROFILE_FILE);
    app->editor()->name_entry(2)->setText("  Edited ");
    dialogs.color_answers.push_back(QStringLiteral("#123456"));
    app->pick_color(3);

    // A nullopt answer stands for a cancelled save dialog.
    dialogs.file_answers.push_back(std::nullopt);
    press("export_button");
    EXPECT_FALSE(std::filesystem::exists(file())) << "a cancelled dialog writes nothing";

    dialogs.file_answers.push_back(file());
    press("export_button");
    const auto &asked = dialogs.asked.back();
    EXPECT_EQ(asked.kind, "save");
    EXPECT_EQ(asked.title, "Export slider profile");
    // The save dialog starts at sliderProfile.json in the script directory.
    EXPECT_EQ(
        asked.detail, QString::fromStdString((paths.SCRIPT_DIR / "sliderProfile.json").string()));
    EXPECT_EQ(asked.parent, app->window());

    // The expected file holds the rows as shown, with names trimmed and the decimal size written
    // as 12.
    storage::Profile expected = numbered_profile();
    expected.names[0] = "Key";
    expected.names[2] = "Edited";
    expected.fonts[1] = 12;
    expected.colors[3] = "#123456";
    EXPECT_EQ(slurp(file()), storage::dump_indented(storage::profile_to_json(expected)));

    // After Cancel, the exported edits must not have reached the profile, the fader label or the
    // profile file.
    press("cancel_button");
    EXPECT_EQ(app->faders().profile().names[2], "n3");
    EXPECT_EQ(label(2)->text(), "n3");
    EXPECT_EQ(app->faders().profile().colors[3], "#000003");
    EXPECT_EQ(slurp(paths.PROFILE_FILE), profile_before);
    EXPECT_TRUE(dialogs.errors().empty());
}

// The parent directory does not exist, so the save fails. The detail adds the platform's reason
// after a fixed first line, and the editor stays open with its rows unchanged.
TEST_F(ProfileTransferTest, ExportFailureIsReportedAndTheEditorStays)
{
    const auto before = rows();
    dialogs.file_answers.push_back(dir.path() / "missing" / "profile.json");
    press("export_button");

    const auto errors = dialogs.errors();
    ASSERT_EQ(errors.size(), 1u);
    const auto &error = errors.front();
    EXPECT_EQ(error.title, "Export Error");
    EXPECT_TRUE(error.detail.startsWith("Could not save file:\n")) << error.detail.toStdString();
    // Being longer than the prefix proves that some reason follows it.
    EXPECT_GT(error.detail.size(), QString("Could not save file:\n").size());
    EXPECT_EQ(error.parent, app->window());
    EXPECT_TRUE(editor());
    EXPECT_EQ(rows(), before);
}

// 15 entries, 17 entries and an object instead of an array all get the same message and leave the
// rows untouched.
TEST_F(ProfileTransferTest, ImportNeedsExactlySixteenEntries)
{
    storage::Json fifteen = importable();
    fifteen.erase(fifteen.size() - 1);
    storage::Json seventeen = importable();
    // Copying the first entry makes 17 entries; the message is still only about the count.
    seventeen.push_back(seventeen[0]);
    const std::pair<const char *, storage::Json> cases[] = {
        { "15 entries", fifteen },
        { "17 entries", seventeen },
        { "an object", storage::Json { { "name", "x" } } },
    };
    const auto before = rows();
    for (const auto &[name, content] : cases) {
        SCOPED_TRACE(name);
        import_text(content.dump());
        EXPECT_EQ(
            last_error(), "Failed to load profile:\nProfile must contain exactly 16 entries.");
        EXPECT_EQ(rows(), before);
    }
    // Three errors in all, one per case; the title and parent are checked on the last one.
    EXPECT_EQ(dialogs.errors().size(), 3u);
    EXPECT_EQ(dialogs.errors().back().title, "Import Error");
    EXPECT_EQ(dialogs.errors().back().parent, app->window());
}

// Rows: I imported, O as before, N name and size imported but colour as
// before, D the defaults (empty name, 12, the accent colour).
TEST_F(ProfileTransferTest, ImportFillsRowsInOrderAndStopsAtTheFailingEntry)
{
    // Each case changes one entry of a valid import and gives the expected error (empty for none)
    // and one row letter per slider. For example, an unknown colour in entry 5 keeps rows 1 to 4
    // imported, gives row 5 its name and size but not its colour, and leaves rows 6 to 16 alone.
    const struct
    {
        const char *name;
        std::function<void(storage::Json &)> change;
        QString error;
        const char *rows;
    } cases[] = {
        { "empty object as the fourth", [](storage::Json &p) { p[3] = storage::Json::object(); },
            "", "IIIDIIIIIIIIIIII" },
        { "extra members are ignored", [](storage::Json &p) { p[0]["extra"] = true; }, "",
            "IIIIIIIIIIIIIIII" },
        { "unknown colour in the fifth", [](storage::Json &p) { p[4]["color"] = "no colour"; },
            "Entry 5: unknown color \"no colour\".", "IIIINOOOOOOOOOOO" },
        { "empty colour in the fifth", [](storage::Json &p) { p[4]["color"] = ""; },
            "Entry 5: unknown color \"\".", "IIIINOOOOOOOOOOO" },
        { "third is not an object", [](storage::Json &p) { p[2] = 7; },
            "Entry 3 must be an object.", "IIOOOOOOOOOOOOOO" },
        { "null name in the fourth", [](storage::Json &p) { p[3]["name"] = nullptr; },
            "Entry 4: \"name\" must be text or a number.", "IIIOOOOOOOOOOOOO" },
        { "list as the second size",
            [](storage::Json &p) {
                p[1]["font_size"] = { 1, 2 };
            },
            "Entry 2: \"font_size\" must be text or a number.", "IOOOOOOOOOOOOOOO" },
    };
    // The default colour is read from the settings file rather than written here, so the D rows
    // follow whatever accent that file holds.
    const QString accent = QString::fromStdString(
        storage::parse_json(slurp(paths.SETTINGS_FILE)).at("colorAccent").get<std::string>());

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ShownRow> before = rows();
        storage::Json profile = importable();
        c.change(profile);
        // Errors are counted per case because the list keeps growing across cases.
        const std::size_t errors_before = dialogs.errors().size();
        // An indented dump, so the reader must accept whitespace as well as the compact form used
        // elsewhere.
        import_text(profile.dump(2));

        if (c.error.isEmpty()) {
            EXPECT_EQ(dialogs.errors().size(), errors_before);
        } else {
            ASSERT_EQ(dialogs.errors().size(), errors_before + 1);
            EXPECT_EQ(last_error(), "Failed to load profile:\n" + c.error);
        }
        const std::vector<ShownRow> after = rows();
        for (int k = 0; k < 16; ++k) {
            SCOPED_TRACE(k + 1);
            switch (c.rows[k]) {
            case 'I':
                EXPECT_EQ(after[k], imported_row(k));
                break;
            case 'O':
                EXPECT_EQ(after[k], before[k]);
                break;
            case 'N':
                // N: the entry's name and size reached the row before its colour failed.
                EXPECT_EQ(after[k], (ShownRow { imported_row(k).name, "20", before[k].color }));
                break;
            case 'D':
                EXPECT_EQ(after[k], (ShownRow { "", "12", accent }));
                break;
            }
        }
        // Cancel and reopen so the next case starts from the profile, not from this case's rows.
        press("cancel_button");
        open_editor();
    }
}

// In the editor, imported values stay as text. The conversions happen only on Save: 14.0 shows as
// "14.0" but saves as 12, "16" saves as 16, the number 5 becomes the name "5" and a colour name
// such as "red" is kept.
TEST_F(ProfileTransferTest, ImportedValuesShowAsTextAndTakeEffectOnSave)
{
    storage::Json profile = importable();
    profile[0]["font_size"] = 100;
    profile[1]["font_size"] = 14.0;
    profile[2]["font_size"] = "16";
    profile[3]["name"] = 5;
    profile[4]["name"] = "  spaced ";
    profile[5]["color"] = "red";
    import_text(profile.dump());
    ASSERT_TRUE(dialogs.errors().empty()) << last_error().toStdString();

    const auto shown = rows();
    EXPECT_EQ(shown[0].size, "100");
    EXPECT_EQ(shown[1].size, "14.0");
    EXPECT_EQ(shown[2].size, "16");
    EXPECT_EQ(shown[3].name, "5");
    EXPECT_EQ(shown[5].color, "red");
    EXPECT_EQ(app->faders().profile().names[0], " Key ")
        << "nothing reaches the profile before Save";

    press("save_button");
    EXPECT_EQ(app->faders().profile().fonts[0], 100);
    EXPECT_EQ(app->faders().profile().fonts[1], 12);
    EXPECT_EQ(app->faders().profile().fonts[2], 16);
    EXPECT_EQ(app->faders().profile().names[3], "5");
    EXPECT_EQ(app->faders().profile().names[4], "spaced");
    EXPECT_EQ(app->faders().profile().colors[5], "red");
    // A size of 100 reaches the label as 100 points, and row 5's name is shown trimmed.
    EXPECT_EQ(label(0)->font().pointSize(), 100);
    EXPECT_EQ(label(4)->text(), "spaced");
    EXPECT_EQ(scale(5)->trough_color(), QColor(Qt::red));
    // Row 7 keeps its imported colour, "#ff0006" for k = 6.
    EXPECT_EQ(scale(6)->trough_color(), QColor(0xff, 0, 6));
    // The saved profile file holds the trimmed name.
    EXPECT_NE(slurp(paths.PROFILE_FILE).find("\"spaced\""), std::string::npos);
}

// Cancel after an import leaves the profile, the faders and both files as they were.
TEST_F(ProfileTransferTest, CancelAfterImportChangesNothing)
{
    const auto names = app->faders().profile().names;
    const auto fonts = app->faders().profile().fonts;
    const auto colors = app->faders().profile().colors;
    const std::string profile_file = slurp(paths.PROFILE_FILE);
    const std::string settings_file = slurp(paths.SETTINGS_FILE);
    const QString first_label = label(0)->text();
    const QColor trough = scale(0)->trough_color();

    import_text(importable().dump());
    // The import did reach the rows, so the checks after Cancel mean something.
    ASSERT_EQ(rows()[0], imported_row(0));
    press("cancel_button");

    EXPECT_EQ(app->faders().profile().names, names);
    EXPECT_EQ(app->faders().profile().fonts, fonts);
    EXPECT_EQ(app->faders().profile().colors, colors);
    EXPECT_EQ(label(0)->text(), first_label);
    EXPECT_EQ(scale(0)->trough_color(), trough);
    EXPECT_EQ(slurp(paths.PROFILE_FILE), profile_file);
    EXPECT_EQ(slurp(paths.SETTINGS_FILE), settings_file);
}

TEST_F(ProfileTransferTest, UnreadableFilesGiveThePlatformsAndParsersTexts)
{
    const auto before = rows();
    // A cancelled open dialog shows no error.
    dialogs.file_answers.push_back(std::nullopt);
    press("import_button");
    const auto &asked = dialogs.asked.back();
    EXPECT_EQ(asked.kind, "open");
    EXPECT_EQ(asked.title, "Import slider profile");
    EXPECT_EQ(asked.detail, QString::fromStdString(paths.SCRIPT_DIR.string()));
    EXPECT_EQ(asked.parent, app->window());
    EXPECT_TRUE(dialogs.errors().empty());

    dialogs.file_answers.push_back(dir.path() / "absent.json");
    press("import_button");
    EXPECT_TRUE(last_error().startsWith("Failed to load profile:\n"));
    // The detail carries the platform's text for a missing file.
    EXPECT_TRUE(last_error().contains("No such file or directory")) << last_error().toStdString();

    const std::string broken = "[{\"name\": \"a\",]";
    // The expected text comes from the parser itself, so the test does not spell out its wording.
    const std::string parser_text = test_support::parser_message(broken);
    import_text(broken);
    EXPECT_EQ(last_error(), "Failed to load profile:\n" + QString::fromStdString(parser_text));
    EXPECT_EQ(rows(), before);

    // 100000 levels of nesting must still end with the parser's own message being shown.
    const std::string deep =
        "[{\"name\": " + std::string(100000, '[') + std::string(100000, ']') + "}]";
    import_text(deep);
    EXPECT_EQ(last_error(),
        "Failed to load profile:\n" + QString::fromStdString(test_support::parser_message(deep)));
    // One byte over MAX_FILE_SIZE: the message names the file and the limit instead of a parser
    // text.
    import_text(std::string(storage::MAX_FILE_SIZE + 1, ' '));
    EXPECT_EQ(last_error(),
        "Failed to load profile:\n" + QString::fromStdString(file().string())
            + " is too large (more than 4 MiB)");
    EXPECT_EQ(rows(), before);
}
