#pragma once

#include "orvane.h"
#include "theme.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

namespace ui {

// The line at the bottom of the main window that says where the stream goes
// and whether it is going: the destination as typed and the address it
// resolved to at the last send, packets per second, the sequence number,
// and the failed sends with the last error and how long ago it was.
//
// It is fed a status snapshot every UPDATE_INTERVAL and repaints, and tells
// a screen reader (as a status bar), only when its text changes; its size
// never depends on the text, so an update never relayouts the window.
// While sends are failing it shows a warning sign and swaps to the accent
// colour, so the state does not rest on colour alone.
class StatusLine : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds UPDATE_INTERVAL { 500 };

    explicit StatusLine(const ThemeColors &colors, QWidget *parent = nullptr);

    void show_status(const artnet::OutputStatus &status, std::chrono::steady_clock::time_point now);

    QString text() const { return _text; }
    bool alarmed() const { return _alarmed; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void text_changed(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Sample
    {
        std::uint64_t packets = 0;
        std::uint64_t failed = 0;
        std::chrono::steady_clock::time_point at;
    };

    ThemeColors _colors;
    QString _text;
    bool _alarmed = false;
    std::optional<Sample> _last;
    int _rate = 0;
};

// "5 s ago", "3 min ago", "2 h ago".
QString time_ago(std::chrono::steady_clock::duration elapsed);

} // namespace ui
