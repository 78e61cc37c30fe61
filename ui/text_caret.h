#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QLineEdit;
class QWidget;

namespace ui {

// Draws the insertion cursor of every line edit in the application in the
// edit's text colour. Qt's own cursor inverts the field beneath it, which
// matches the text colour only by chance; the theme's style hides it for
// line edits (zero width) and this draws a blinking bar in its place.
//
// One bar serves the whole application: it lives in whichever line edit has
// the focus. Like the desktops' own carets it stops blinking, and stays
// shown, once the edit has been left alone for BLINK_CYCLES flashes (10 s
// at the usual flash time), so an idle console does not wake up to repaint
// it for the length of a show.
class TextCaret : public QObject
{
    Q_OBJECT
public:
    static constexpr int BLINK_CYCLES = 10;

    // Blinks at `flash_time_ms` for a whole on-off cycle; 0 never blinks.
    explicit TextCaret(int flash_time_ms, QObject *parent = nullptr);
    void set_flash_time(int flash_time_ms) { _flash_time = flash_time_ms; }

    // The bar as drawn now, or nullptr when no line edit shows one.
    QWidget *bar() const;
    bool blinking() const { return _timer.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _follow(QLineEdit *edit);
    // Shows the bar at the cursor, or hides it where the edit shows none.
    void _place();
    // Keeps a shown bar on the cursor once the edit has scrolled its text,
    // which it does only while painting.
    void _track();
    void _restart_blink();
    void _blink();

    // The followed edit, as a plain widget: it is compared while the edit is
    // being destroyed (its focus-out), when it is no QLineEdit any more.
    QPointer<QWidget> _edit;
    QPointer<QWidget> _bar;
    QTimer _timer;
    int _flash_time = 0;
    int _blinks_left = 0;
};

} // namespace ui
