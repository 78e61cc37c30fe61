#pragma once

#include "main_window.h"
#include "theme.h"
#include "widget_pixels.h"

#include <QApplication>

#include <vector>

namespace ui_test {

// A themed main window built from a profile the test fills in first.
class Console
{
public:
    static constexpr char BG[] = "#102030";
    static constexpr char ACCENT[] = "#405060";
    static constexpr char FG[] = "#e0d0c0";

    std::vector<storage::Json> names = std::vector<storage::Json>(16, "");
    std::vector<storage::Json> fonts = std::vector<storage::Json>(16, 12);
    std::vector<storage::Json> colors = std::vector<storage::Json>(16, ACCENT);

    ui::MainWindow window;
    ui::ConsoleWidgets widgets;

    // The stored background; the theme and the plain widgets both show it.
    void build(const QString &bg = BG)
    {
        ui::apply_flat_style(application());
        widgets = ui::build_console(
            window, { bg, ACCENT, FG, QStringLiteral("10.0.0.7"), names, fonts, colors });
        window.resize(1000, 600);
        window.show();
        QApplication::processEvents();
    }

    void resize(int width, int height)
    {
        window.resize(width, height);
        QApplication::processEvents();
    }

    // Geometry of `widget` in window coordinates.
    QRect placed(const QWidget *widget) const
    {
        return { widget->mapTo(&window, QPoint(0, 0)), widget->size() };
    }
};

} // namespace ui_test
