/*
 * The production Dialogs, where each call opens a real Qt dialog and blocks until the operator
 * answers. Tests or other callers can supply their own Dialogs implementation instead.
 */
#pragma once

#include "dialogs.h"

namespace ui {

class QtDialogs final : public Dialogs
{
public:
    std::optional<std::filesystem::path> open_json(
        QWidget *parent, const QString &title, const std::filesystem::path &dir) override;
    std::optional<std::filesystem::path> save_json(QWidget *parent, const QString &title,
        const std::filesystem::path &dir, const QString &initial_name) override;
    std::optional<QString> choose_color(
        QWidget *parent, const QString &initial, const QString &title) override;
    void show_error(QWidget *parent, const QString &title, const QString &message) override;
};

} // namespace ui
