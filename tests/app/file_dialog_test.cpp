#include "app.h"
#include "fader.h"
#include "file_text.h"
#include "line_log.h"
#include "main_window.h"
#include "manual_ticker.h"
#include "qt_dialogs.h"
#include "temp_dir.h"
#include "udp_receiver.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <sstream>

using test_support::slurp;

namespace {

// Qt's own save dialog, driven the way an operator would: the snapshot is
// named without an extension and lands in the snapshot folder as .json.
TEST(RealFileDialogTest, SnapshotNamedWithoutExtensionIsSavedAsJson)
{
    test_support::TempDir dir;
    const storage::Paths paths = storage::make_paths(dir.path());
    ui::QtDialogs dialogs;
    test_support::ManualTicker clock;
    test_support::UdpReceiver receiver;
    std::ostringstream out;
    artnet::LineLog log(out);
    App app(AppServices { .paths = paths,
        .dialogs = &dialogs,
        .log = &log,
        .make_ticker = [&] { return clock.ticker(); },
        .exit_process = [](int) {},
        .artnet_port = receiver.port() });
    for (int i = 0; i < console::FADER_COUNT; ++i)
        app.faders().set_value(i, i * 10);

    struct Seen
    {
        bool found = false;
        QString title;
        QString directory;
        QString initial_name;
        QStringList filters;
        QWidget *parent = nullptr;
    } seen;
    // Runs inside the dialog's own event loop, once it is on screen.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        seen.found = true;
        seen.title = dialog->windowTitle();
        seen.directory = dialog->directory().absolutePath();
        seen.filters = dialog->nameFilters();
        seen.parent = dialog->parentWidget();
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name) {
            dialog->reject();
            return;
        }
        seen.initial_name = name->text();
        name->setText(QStringLiteral("evening"));
        // Through QDialog, where accept() is public; it still runs the file
        // dialog's own, which adds the default suffix.
        static_cast<QDialog *>(dialog)->accept();
    });
    app.save_positions_dialog();

    ASSERT_TRUE(seen.found) << "no Qt file dialog was shown";
    EXPECT_EQ(seen.title, "Save slider positions");
    EXPECT_EQ(seen.directory, QString::fromStdString(paths.POSITIONS_DIR.string()));
    EXPECT_EQ(seen.initial_name, "slider_positions.json");
    EXPECT_EQ(seen.filters, QStringList({ "JSON files (*.json)", "All files (*.*)" }));
    EXPECT_EQ(seen.parent, app.window());
    EXPECT_EQ(slurp(paths.POSITIONS_DIR / "evening.json"),
        "[\n  0,\n  10,\n  20,\n  30,\n  40,\n  50,\n  60,\n  70,\n  80,\n  90,\n  100,\n"
        "  110,\n  120,\n  130,\n  140,\n  150\n]");
}

} // namespace
