#pragma once

#include <QString>

#include <filesystem>
#include <optional>

class QWidget;

namespace ui {

// The standard dialogs the program asks the operator through. The program
// uses QtDialogs; tests answer with a scripted fake.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // Both offer the "JSON files" (*.json) and "All files" (*.*) filters, in
    // that order. Nothing when the operator cancels.
    virtual std::optional<std::filesystem::path> open_json(
        QWidget *parent, const QString &title, const std::filesystem::path &dir) = 0;
    // Adds ".json" to a name typed without an extension; the dialog itself
    // asks before replacing an existing file.
    virtual std::optional<std::filesystem::path> save_json(QWidget *parent, const QString &title,
        const std::filesystem::path &dir, const QString &initial_name) = 0;
    // A colour as "#rrggbb", or nothing when cancelled.
    virtual std::optional<QString> choose_color(
        QWidget *parent, const QString &initial, const QString &title) = 0;
    // Modal; returns when the operator dismisses it. Usable before the event
    // loop runs.
    virtual void show_error(QWidget *parent, const QString &title, const QString &message) = 0;
};

} // namespace ui
