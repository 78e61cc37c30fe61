/*
 * Implements Dialogs with Qt's standard file, colour and message dialogs. Paths cross between
 * std::filesystem and QString as UTF-16, so non-ASCII names survive both ways. Each chooser
 * returns nullopt when the operator cancels.
 */
#include "qt_dialogs.h"

#include <QColor>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace ui {

namespace {

const QString JSON_FILTERS = QStringLiteral("JSON files (*.json);;All files (*.*)");

QString to_qstring(const std::filesystem::path &path)
{
    return QString::fromStdU16String(path.u16string());
}

std::filesystem::path to_path(const QString &name)
{
    return std::filesystem::path(name.toStdU16String());
}

} // namespace

std::optional<std::filesystem::path> QtDialogs::open_json(
    QWidget *parent, const QString &title, const std::filesystem::path &dir)
{
    const QString name = QFileDialog::getOpenFileName(parent, title, to_qstring(dir), JSON_FILTERS);
    // An empty name means the dialog was cancelled.
    if (name.isEmpty())
        return std::nullopt;
    return to_path(name);
}

std::optional<std::filesystem::path> QtDialogs::save_json(QWidget *parent, const QString &title,
    const std::filesystem::path &dir, const QString &initial_name)
{
    // A dialog object rather than the static helper, so a default suffix can be set: typing "show"
    // yields "show.json".
    QFileDialog dialog(parent, title, to_qstring(dir), JSON_FILTERS);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("json"));
    dialog.selectFile(initial_name);
    // The list is checked before constFirst, which needs at least one entry.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return to_path(dialog.selectedFiles().constFirst());
}

std::optional<QString> QtDialogs::choose_color(
    QWidget *parent, const QString &initial, const QString &title)
{
    // Cancelling returns an invalid colour.
    const QColor chosen = QColorDialog::getColor(QColor(initial), parent, title);
    if (!chosen.isValid())
        return std::nullopt;
    // Always "#rrggbb", without alpha.
    return chosen.name(QColor::HexRgb);
}

void QtDialogs::show_error(QWidget *parent, const QString &title, const QString &message)
{
    QMessageBox::critical(parent, title, message);
}

} // namespace ui
