#pragma once

#include "app_fixture.h"
#include "file_text.h"
#include "main_window.h"
#include "profile_file.h"
#include "slider_editor_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

// One editor row as it stands: entry text, drop-down text, current colour.
struct ShownRow
{
    QString name;
    QString size;
    QString color;
    bool operator==(const ShownRow &) const = default;
};

inline void PrintTo(const ShownRow &row, std::ostream *os)
{
    *os << "{" << row.name.toStdString() << ", " << row.size.toStdString() << ", "
        << row.color.toStdString() << "}";
}

// An App with the slider editor at hand: seeds a profile, opens the editor,
// presses its buttons and turns the wheel over its widgets.
class EditorTest : public ::testing::Test, protected AppFixture
{
protected:
    static storage::Profile profile_of(std::vector<storage::Json> names,
        std::vector<storage::Json> fonts, std::vector<storage::Json> colors)
    {
        return { std::move(names), std::move(fonts), std::move(colors) };
    }

    // Sixteen rows named "n1".."n16", size 12, colour "#0000" + two hex digits of the row.
    static storage::Profile numbered_profile()
    {
        storage::Profile profile;
        for (int i = 0; i < 16; ++i) {
            profile.names.push_back("n" + std::to_string(i + 1));
            profile.fonts.push_back(12);
            char color[8];
            std::snprintf(color, sizeof color, "#0000%02x", i);
            profile.colors.push_back(color);
        }
        return profile;
    }

    void seed_profile(const storage::Profile &profile)
    {
        std::filesystem::create_directories(paths.SCRIPT_DIR);
        put(paths.PROFILE_FILE, storage::dump_indented(storage::profile_to_json(profile)));
    }

    ui::SliderEditorDialog *editor() const
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<ui::SliderEditorDialog *>(widget);
            if (dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    ui::SliderEditorDialog &open_editor()
    {
        app->open_edit_sliders();
        ui::SliderEditorDialog *dialog = editor();
        if (!dialog)
            throw std::runtime_error("the editor did not open");
        return *dialog;
    }

    // Clicks one of the editor's buttons and lets a closed editor go.
    void press(const char *button)
    {
        auto *found = editor()->findChild<QPushButton *>(QString::fromLatin1(button));
        if (!found)
            throw std::runtime_error(std::string("no button ") + button);
        found->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // What the editor's rows hold now; a readable colour must also be what
    // the swatch shows.
    std::vector<ShownRow> rows() const
    {
        std::vector<ShownRow> shown;
        const ui::SliderEditorDialog *dialog = app->editor();
        if (!dialog)
            return shown;
        const std::vector<QString> &colors = app->edited_colors();
        for (std::size_t i = 0; i < colors.size(); ++i) {
            const int row = static_cast<int>(i);
            const QColor color = QColor::fromString(colors[i]);
            if (color.isValid()) {
                EXPECT_EQ(dialog->swatch(row)->palette().color(QPalette::Window), color)
                    << "row " << i + 1 << ": the swatch shows the row's colour";
            }
            shown.push_back({ dialog->name_entry(row)->text(),
                dialog->font_combo(row)->currentText(), colors[i] });
        }
        return shown;
    }

    static void wheel(QWidget *target, int delta)
    {
        const QPointF inside(2, 2);
        QWheelEvent event(inside, target->mapToGlobal(inside), QPoint(), QPoint(0, delta),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
};

} // namespace test_support
