/*
 * Carries the operator's file and editor commands: saving and restoring fader snapshots, opening
 * the slider editor, picking colours, saving the edited profile, and exporting or importing it.
 * open_edit_sliders copies the editor dialog's row widgets into the App's edit_* lists.
 * pick_color, save_sliders, export_profile and import_profile then reach the rows only through
 * those lists, so they need an open editor with filled lists. _edited_profile turns the lists into
 * a Profile for Save and export. Each command catches std::exception itself: file commands show an
 * error dialog, editor commands write a log line.
 */
#include "app.h"
#include "dialogs.h"
#include "fader.h"
#include "main_window.h"
#include "positions_file.h"
#include "profile_display.h"
#include "profile_file.h"
#include "safe_write.h"
#include "slider_editor_dialog.h"
#include "theme.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QWheelEvent>

#include <cassert>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

// The platform's texts, the parser's and our own (the range message has an
// en dash) are all UTF-8.
QString error_text(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// A whole decimal number with an optional sign and blanks around it, else
// 12. Anything beyond 64 bits is no size anyone meant.
storage::Json font_size_from_text(const QString &text)
{
    // Only ASCII digits after one optional sign pass, so "12.5", "1e3" or an empty combo fall back
    // to the default; " -7 " trims to "-7", matches and becomes -7.
    static const QRegularExpression whole(QStringLiteral(R"(^[+-]?[0-9]+$)"));
    const QString trimmed = text.trimmed();
    if (!whole.match(trimmed).hasMatch())
        return storage::DEFAULT_FONT_SIZE;
    bool ok = false;
    const qlonglong size = trimmed.toLongLong(&ok);
    return ok ? storage::Json(size) : storage::Json(storage::DEFAULT_FONT_SIZE);
}

// toStdString gives the UTF-8 form, so the JSON holds the text as typed.
storage::Json json_text(const QString &text)
{
    return text.toStdString();
}

// Points into `entry` itself, so the pointer is only good while `entry` lives unchanged; null
// means the key is absent.
const storage::Json *member(const storage::Json &entry, const char *key)
{
    const auto found = entry.find(key);
    return found != entry.end() ? &*found : nullptr;
}

// One-based, so the array's first element is reported as "Entry 1".
std::string entry_label(std::size_t k)
{
    return "Entry " + std::to_string(k + 1);
}

// Other types have no text form an operator could have meant.
void require_text_or_number(const storage::Json *value, std::size_t k, const char *key)
{
    // A null pointer (member absent) passes; the caller then falls back to a default.
    if (value && !value->is_string() && !value->is_number())
        throw std::runtime_error(entry_label(k) + ": \"" + key + "\" must be text or a number.");
}

} // namespace

// The editor's rows as Save and export read them: names trimmed, sizes as
// whole numbers (else 12), colours as held.
storage::Profile App::_edited_profile() const
{
    // Row i is read from the same index in all three lists, so the lists must be equal in length;
    // open_edit_sliders fills them together.
    storage::Profile rows;
    for (std::size_t i = 0; i < edit_entries.size(); ++i) {
        rows.names.push_back(json_text(edit_entries[i]->text().trimmed()));
        rows.fonts.push_back(font_size_from_text(edit_font_combos[i]->currentText()));
        rows.colors.push_back(json_text(edit_color_vars[i]));
    }
    return rows;
}

std::filesystem::path App::_snapshot_dir() const
{
    // With an error_code nothing throws; any failure counts as "not a directory" and picks the
    // data folder.
    std::error_code ignored;
    return std::filesystem::is_directory(_services.paths.POSITIONS_DIR, ignored)
        ? _services.paths.POSITIONS_DIR
        : _services.paths.SCRIPT_DIR;
}

ui::SliderEditorDialog *App::editor() const
{
    return _editor;
}

void App::save_positions_dialog()
{
    try {
        const auto path =
            _services.dialogs->save_json(root, QStringLiteral("Save slider positions"),
                _snapshot_dir(), QStringLiteral("slider_positions.json"));
        // No path means the operator cancelled: nothing is written and no error shown.
        if (!path)
            return;
        // Indented, unlike the one-line auto-save of the same values.
        storage::write_positions(*path, _faders.values(), storage::JsonLayout::indented);
    } catch (const std::exception &e) {
        _services.dialogs->show_error(root, QStringLiteral("Save Error"),
            QStringLiteral("Could not save file:\n") + error_text(e));
    }
}

void App::restore_positions_dialog()
{
    try {
        const auto path = _services.dialogs->open_json(
            root, QStringLiteral("Restore slider positions"), _snapshot_dir());
        if (!path)
            return;
        const storage::SnapshotRead read = storage::read_snapshot(*path);
        // The values before a failure stay applied, each with its channel, so
        // the next packet carries them.
        for (std::size_t i = 0; i < read.values.size(); ++i)
            _faders.set_value(static_cast<int>(i), read.values[i]);
        // Rethrown only after the values are applied, so content errors reach the same catch as
        // file errors.
        if (read.error)
            throw std::runtime_error(*read.error);
    } catch (const std::exception &e) {
        _services.dialogs->show_error(root, QStringLiteral("Restore Error"),
            QStringLiteral("Invalid position file:\n") + error_text(e));
    }
}

void App::open_edit_sliders()
{
    try {
        // A visible editor is brought forward instead of opening a second one, so only one set of
        // lists is live.
        if (_editor && _editor->isVisible()) {
            _editor->raise();
            _editor->activateWindow();
            return;
        }
        const storage::Profile &profile = _faders.profile();
        std::vector<ui::SliderEditorRow> rows;
        for (std::size_t i = 0; i < profile.names.size(); ++i) {
            // Indexes names, fonts and colors together, so fonts and colors need at least as many
            // entries as names.
            rows.push_back({ ui::display_text(profile.names[i]), ui::display_text(profile.fonts[i]),
                ui::trough_display_color(profile.colors[i], accent) });
        }
        auto *dialog = new ui::SliderEditorDialog(root, ui::Theme(bg, accent, fg), rows);

        // Replaced, not appended to, so pointers from an earlier editor never mix with this one's.
        edit_entries = {};
        edit_font_combos = {};
        edit_color_vars = {};
        edit_color_labels = {};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int row = static_cast<int>(i);
            edit_entries.push_back(dialog->name_entry(row));
            edit_font_combos.push_back(dialog->font_combo(row));
            // The text as loaded, so an unchanged colour is saved unchanged.
            edit_color_vars.push_back(ui::display_text(profile.colors[i]));
            edit_color_labels.push_back(dialog->swatch(row));
        }

        using ui::SliderEditorDialog;
        // The dialog is each connection's context, so the connections go when it is destroyed and
        // a stale dialog cannot call into the App.
        QObject::connect(dialog, &SliderEditorDialog::pick_requested, dialog,
            [this](int idx) { pick_color(idx); });
        QObject::connect(
            dialog, &SliderEditorDialog::export_requested, dialog, [this] { export_profile(); });
        QObject::connect(
            dialog, &SliderEditorDialog::import_requested, dialog, [this] { import_profile(); });
        QObject::connect(dialog, &SliderEditorDialog::save_requested, dialog,
            [this](QWidget *win) { save_sliders(win); });
        QObject::connect(dialog, &SliderEditorDialog::wheel_turned, dialog,
            [this](QWheelEvent *event) { on_mousewheel(event); });
        // The lists point into the dialog; nothing may reach through them
        // once it is gone. A newer editor, opened before Qt got round to
        // deleting this one, keeps its lists: they start with another entry.
        // (Only addresses are compared; the dialog is half destroyed here.)
        QLineEdit *const first = edit_entries.empty() ? nullptr : edit_entries.front();
        QObject::connect(dialog, &QObject::destroyed, [this, first] {
            if (edit_entries.empty() || edit_entries.front() != first)
                return;
            edit_entries.clear();
            edit_font_combos.clear();
            edit_color_vars.clear();
            edit_color_labels.clear();
        });
        // A QPointer turns null once the dialog is deleted; editor() and on_mousewheel rely on
        // that.
        _editor = dialog;
        // Modal for input only: show() keeps the event loop, and the stream,
        // running while the editor is open.
        dialog->show();
    } catch (const std::exception &e) {
        _log_line(std::string("Failed to open the slider editor: ") + e.what());
    }
}

void App::pick_color(int idx)
{
    try {
        // at() throws std::out_of_range for a row the lists lack, such as after the editor's lists
        // were cleared; the catch only logs it.
        const auto i = static_cast<std::size_t>(idx);
        const auto chosen = _services.dialogs->choose_color(
            root, edit_color_vars.at(i), QStringLiteral("Pick color for slider %1").arg(idx + 1));
        if (!chosen)
            return;
        // The held text, not the swatch, is what Save and export read; the swatch is repainted
        // from the same text.
        edit_color_vars.at(i) = *chosen;
        ui::SliderEditorDialog::show_color(edit_color_labels.at(i), QColor::fromString(*chosen));
    } catch (const std::exception &e) {
        _log_line(std::string("Failed to pick a color: ") + e.what());
    }
}

void App::save_sliders(QWidget *win)
{
    try {
        // Release builds skip the assert, so the check returns quietly rather than saving a
        // profile of the wrong length.
        assert(edit_entries.size() == storage::FADER_COUNT);
        if (edit_entries.size() != storage::FADER_COUNT)
            return;
        // The labels and troughs follow the model.
        _faders.set_profile(_edited_profile());
        save_settings();
        save_profile();
        // With no window, the rows are still saved; nothing is closed.
        if (win)
            win->close();
    } catch (const std::exception &e) {
        _log_line(std::string("Failed to save sliders: ") + e.what());
    }
}

void App::on_mousewheel(QWheelEvent *event)
{
    if (!_editor || !event)
        return;
    // The vertical delta is negated before scrolling; when the dialog yields zero units, nothing
    // scrolls.
    const int units = -_editor->take_wheel_notches(event->angleDelta().y());
    if (units != 0)
        _editor->scroll_units(units);
}

void App::export_profile()
{
    try {
        const auto path =
            _services.dialogs->save_json(root, QStringLiteral("Export slider profile"),
                _services.paths.SCRIPT_DIR, QStringLiteral("sliderProfile.json"));
        if (!path)
            return;
        assert(edit_entries.size() == storage::FADER_COUNT);
        // Writes the editor's current rows, unsaved changes included, not the profile on disk.
        storage::write_file(
            *path, storage::dump_indented(storage::profile_to_json(_edited_profile())));
    } catch (const std::exception &e) {
        _services.dialogs->show_error(root, QStringLiteral("Export Error"),
            QStringLiteral("Could not save file:\n") + error_text(e));
    }
}

void App::import_profile()
{
    try {
        const auto path = _services.dialogs->open_json(
            root, QStringLiteral("Import slider profile"), _services.paths.SCRIPT_DIR);
        if (!path)
            return;
        const storage::Json profile = storage::parse_json(storage::read_text_file(*path));
        assert(edit_entries.size() == storage::FADER_COUNT);
        // The whole document is checked before any row is touched, so a wrong length changes
        // nothing.
        if (!profile.is_array() || profile.size() != storage::FADER_COUNT)
            throw std::runtime_error("Profile must contain exactly 16 entries.");

        const storage::Json no_name = "";
        const storage::Json default_size = storage::DEFAULT_FONT_SIZE;
        // A missing colour falls back to the settings' colorAccent member exactly as stored,
        // whatever its type, else to the current accent text.
        const storage::Json *accent_color = member(settings, "colorAccent");
        const storage::Json default_color =
            accent_color ? *accent_color : storage::Json(accent.toStdString());
        // Row by row: a failure leaves the rows before it filled and the rows
        // after it as they were.
        for (std::size_t k = 0; k < storage::FADER_COUNT; ++k) {
            const storage::Json &entry = profile[k];
            if (!entry.is_object())
                throw std::runtime_error(entry_label(k) + " must be an object.");
            const storage::Json *name = member(entry, "name");
            const storage::Json *size = member(entry, "font_size");
            const storage::Json *color = member(entry, "color");
            require_text_or_number(name, k, "name");
            require_text_or_number(size, k, "font_size");

            // An absent name clears the row's name; an absent size shows the default size.
            edit_entries[k]->setText(ui::display_text(name ? *name : no_name));
            ui::SliderEditorDialog::show_font_size(
                edit_font_combos[k], ui::display_text(size ? *size : default_size));
            const QString color_text = ui::display_text(color ? *color : default_color);
            const QColor shown = QColor::fromString(color_text);
            // An unknown colour stops here, after this row's name and size were already set; its
            // held colour stays the old one.
            if (!shown.isValid())
                throw std::runtime_error(
                    entry_label(k) + ": unknown color \"" + color_text.toStdString() + "\".");
            // Only the editor changes here; nothing reaches the model or the files until Save.
            edit_color_vars[k] = color_text;
            ui::SliderEditorDialog::show_color(edit_color_labels[k], shown);
        }
    } catch (const std::exception &e) {
        _services.dialogs->show_error(root, QStringLiteral("Import Error"),
            QStringLiteral("Failed to load profile:\n") + error_text(e));
    }
}
