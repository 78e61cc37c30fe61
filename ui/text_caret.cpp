#include "text_caret.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace ui {

namespace {

// The bar itself: a plain widget painting one colour, so no style or
// palette rule can recolour it.
class CaretBar : public QWidget
{
public:
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), color); }
};

// Where the edit draws its cursor. Its own cursor rectangle leaves out the
// style sheet's border and padding, which the text is drawn inside.
QRect cursor_rect(const QLineEdit &edit)
{
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    const QRect text = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    const QRect cursor = edit.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return cursor.translated(text.x() - edit.contentsRect().x(), 0);
}

// Only framed line edits: the frameless ones inside drop-down lists and spin
// boxes get their focus through their owner and keep Qt's own cursor.
QLineEdit *edit_for(QObject *widget)
{
    auto *edit = qobject_cast<QLineEdit *>(widget);
    return edit && edit->hasFrame() ? edit : nullptr;
}

} // namespace

TextCaret::TextCaret(int flash_time_ms, QObject *parent)
    : QObject(parent), _flash_time(flash_time_ms)
{
    connect(&_timer, &QTimer::timeout, this, &TextCaret::_blink);
}

QWidget *TextCaret::bar() const
{
    return _bar && _bar->isVisible() ? _bar.data() : nullptr;
}

bool TextCaret::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (QLineEdit *edit = edit_for(watched))
            _follow(edit);
        break;
    case QEvent::FocusOut:
        if (_edit && watched == _edit.data())
            _follow(nullptr);
        break;
    case QEvent::Paint:
        if (watched == _edit && bar())
            QMetaObject::invokeMethod(this, &TextCaret::_track, Qt::QueuedConnection);
        break;
    case QEvent::Resize:
    case QEvent::ReadOnlyChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        if (watched == _edit)
            _place();
        break;
    default:
        break;
    }
    return false;
}

void TextCaret::_follow(QLineEdit *edit)
{
    if (_edit)
        disconnect(_edit, nullptr, this, nullptr);
    _edit = edit;
    if (!_edit) {
        _timer.stop();
        if (_bar)
            _bar->hide();
        return;
    }
    if (!_bar) {
        _bar = new CaretBar;
        _bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        _bar->setObjectName(QStringLiteral("text_caret"));
    }
    _bar->setParent(edit);
    connect(edit, &QLineEdit::cursorPositionChanged, this, &TextCaret::_restart_blink);
    connect(edit, &QLineEdit::textChanged, this, &TextCaret::_restart_blink);
    connect(edit, &QLineEdit::selectionChanged, this, &TextCaret::_restart_blink);
    _restart_blink();
}

void TextCaret::_place()
{
    auto *edit = qobject_cast<QLineEdit *>(_edit.data());
    if (!edit || !_bar)
        return;
    if (edit->isReadOnly() || !edit->hasFocus()) {
        _bar->hide();
        return;
    }
    auto *bar = static_cast<CaretBar *>(_bar.data());
    const QColor color = edit->palette().color(QPalette::Text);
    const QRect cursor = cursor_rect(*edit);
    const QRect geometry(cursor.x(), cursor.y(), 1, cursor.height());
    // Placing the bar repaints the edit, whose paint asks to place it again:
    // only a real change may touch it, or the two would repaint forever.
    if (bar->isVisible() && bar->geometry() == geometry && bar->color == color)
        return;
    bar->color = color;
    bar->setGeometry(geometry);
    bar->update();
    bar->show();
    bar->raise();
}

void TextCaret::_track()
{
    if (bar())
        _place();
}

void TextCaret::_restart_blink()
{
    _place();
    const int flash = _flash_time;
    if (flash > 1) {
        _blinks_left = 2 * BLINK_CYCLES;
        _timer.start(flash / 2);
    } else {
        _timer.stop();
    }
}

void TextCaret::_blink()
{
    if (!_bar || !_edit) {
        _timer.stop();
        return;
    }
    if (_bar->isVisible() && _blinks_left > 0)
        _bar->hide();
    else
        _place();
    if (--_blinks_left < 0)
        _timer.stop();
}

} // namespace ui
