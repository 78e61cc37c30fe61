/*
 * Checks what Qt's accessibility layer reports for the main window, the receiver address entry and
 * the slider editor's rows. heard queries an object's accessible interface and returns the role,
 * name and description a screen reader would get. Each test starts the app through the EditorTest
 * fixture and compares those values with fixed texts.
 */
#include "editor_fixture.h"
#include "main_window.h"
#include "slider_editor_dialog.h"

#include <QAccessible>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// What a screen reader is told about a widget over AT-SPI.
struct Heard
{
    QAccessible::Role role;
    QString name;
    QString description;
};

Heard heard(QObject *object)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
    // Without an interface the result is NoRole with empty texts, so a missing widget fails the
    // comparisons instead of crashing the test.
    if (!accessible)
        return { QAccessible::NoRole, {}, {} };
    return { accessible->role(), accessible->text(QAccessible::Name),
        accessible->text(QAccessible::Description) };
}

class AccessibilityTest : public test_support::EditorTest
{
};

} // namespace

TEST_F(AccessibilityTest, TheMainWindowIsAFrameTitledQuendalAndTheEntryIsNamed)
{
    start();
    const Heard window = heard(app->window());
    EXPECT_EQ(window.role, QAccessible::Window) << "AT-SPI shows a Window as a frame";
    EXPECT_EQ(window.name, "Quendal");

    const Heard entry = heard(app->window()->findChild<QLineEdit *>("ip_entry"));
    EXPECT_EQ(entry.role, QAccessible::EditableText);
    EXPECT_EQ(entry.name, "Receiver IP");
}

TEST_F(AccessibilityTest, EveryEditorRowNamesItsEntryButtonAndSwatchColour)
{
    seed_profile(numbered_profile());
    start();
    ui::SliderEditorDialog &dialog = open_editor();
    // Rows 0, 7 and 15 cover the first row, one in the middle and the last of the sixteen.
    for (int row : { 0, 7, 15 }) {
        SCOPED_TRACE(row);
        const QString number = QString::number(row + 1);
        EXPECT_EQ(heard(dialog.name_entry(row)).name, "Name of slider " + number);

        const Heard pick =
            heard(dialog.findChild<QPushButton *>(QStringLiteral("pick_button_%1").arg(row)));
        EXPECT_EQ(pick.role, QAccessible::Button);
        EXPECT_EQ(pick.name, "Pick colour for slider " + number);

        const Heard swatch = heard(dialog.swatch(row));
        EXPECT_EQ(swatch.name, "Colour of slider " + number);
        // The expected colour is the row number in two lower-case hex digits: row 15 expects
        // "#00000f".
        EXPECT_EQ(swatch.description, QStringLiteral("#0000%1").arg(row, 2, 16, QLatin1Char('0')));
    }

    // A picked colour is what the swatch tells from then on.
    dialogs.color_answers.push_back(QStringLiteral("#12ab34"));
    app->pick_color(3);
    EXPECT_EQ(heard(dialog.swatch(3)).description, "#12ab34");
}
