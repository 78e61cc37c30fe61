/*
 * Turns each output status snapshot into the widget's one-line text. show_status compares the
 * snapshot with the previous one to get the packet rate and whether failed sends grew, builds the
 * text by output state, and repaints and emits text_changed only when the text or the alarm
 * changed. paintEvent draws the stored text, cut at the right, on the accent colour while alarmed
 * and on the background otherwise.
 */
#include "status_line.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <cmath>

namespace ui {

namespace {

constexpr int SIDE_MARGIN = 5;
constexpr int TOP_MARGIN = 2;
const QString WARNING_SIGN = QStringLiteral("\u26a0");
const QString SEPARATOR = QStringLiteral(" \u00b7 ");

// Returns nullptr for every other class, so they keep their usual accessible interface.
QAccessibleInterface *status_line_accessible(const QString &class_name, QObject *object)
{
    if (class_name == QLatin1String("ui::StatusLine") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::StatusBar);
    return nullptr;
}

QString destination(const artnet::OutputStatus &status)
{
    const QString name = QString::fromStdString(status.name);
    const QString address = QString::fromStdString(status.address);
    // An empty address means the name did not resolve, so "desk" shows as "to desk (not
    // resolved)"; a name equal to its address is shown only once.
    if (address.isEmpty())
        return QStringLiteral("to %1 (not resolved)").arg(name);
    if (address == name)
        return QStringLiteral("to %1").arg(name);
    return QStringLiteral("to %1 (%2)").arg(name, address);
}

} // namespace

QString time_ago(std::chrono::steady_clock::duration elapsed)
{
    using namespace std::chrono;
    // A negative span counts as 0 s. Each unit truncates: 150 s gives "2 min ago" and 7300 s gives
    // "2 h ago".
    const auto seconds =
        std::max<long long>(0, duration_cast<std::chrono::seconds>(elapsed).count());
    if (seconds < 60)
        return QStringLiteral("%1 s ago").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min ago").arg(seconds / 60);
    return QStringLiteral("%1 h ago").arg(seconds / 3600);
}

StatusLine::StatusLine(const ThemeColors &colors, QWidget *parent)
    : QWidget(parent), _colors(colors)
{
    // A function-local static is initialised only once, so the factory is installed once however
    // many status lines are built.
    static const bool factory_installed = [] {
        QAccessible::installFactory(status_line_accessible);
        return true;
    }();
    (void)factory_installed;
    // paintEvent fills the whole rectangle, so Qt need not clear it first; the ignored width
    // policy keeps the text from setting the widget's width.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void StatusLine::show_status(
    const artnet::OutputStatus &status, std::chrono::steady_clock::time_point now)
{
    using namespace std::chrono;
    bool failing = false;
    // A rate needs an earlier sample and time that moved forward, which also rules out dividing by
    // zero. Until then _rate stays 0. For example, 250 more packets over 0.5 s gives 500.
    if (_last && now > _last->at) {
        const double seconds = duration<double>(now - _last->at).count();
        _rate = int(std::lround(double(status.packets_sent - _last->packets) / seconds));
        failing = status.failed_sends > _last->failed;
    }
    _last = Sample { status.packets_sent, status.failed_sends, now };

    QString text;
    switch (status.state) {
    case artnet::OutputState::waiting:
        text = QStringLiteral("Waiting") + SEPARATOR + destination(status);
        break;
    case artnet::OutputState::stopped:
        text = QStringLiteral("Stopped");
        // A stopped output never raises the alarm.
        failing = false;
        break;
    case artnet::OutputState::streaming:
        text = QStringLiteral("Streaming ") + destination(status) + SEPARATOR
            + QStringLiteral("%1 packets/s").arg(_rate) + SEPARATOR
            + QStringLiteral("sequence %1").arg(status.sequence);
        break;
    }
    // Past failures stay listed while the output is not stopped, but only failures added since the
    // last snapshot bring the warning sign.
    if (status.failed_sends > 0 && status.state != artnet::OutputState::stopped) {
        text += SEPARATOR
            + QStringLiteral("%1 failed sends, last: Send error: %2 (%3)")
                  .arg(status.failed_sends)
                  .arg(QString::fromStdString(status.last_error),
                      time_ago(now - status.last_error_at));
    }
    if (failing)
        text.prepend(WARNING_SIGN + QStringLiteral(" Sends failing") + SEPARATOR);

    if (text == _text && failing == _alarmed)
        return;
    _text = text;
    _alarmed = failing;
    // A screen reader hears the status bar's new name.
    setAccessibleName(_text);
    update();
    emit text_changed(_text);
}

QSize StatusLine::sizeHint() const
{
    return { 0, fontMetrics().height() + 2 * TOP_MARGIN };
}

QSize StatusLine::minimumSizeHint() const
{
    return sizeHint();
}

void StatusLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), _alarmed ? _colors.accent : _colors.bg);
    painter.setPen(_colors.fg);
    const QRect area = rect().adjusted(SIDE_MARGIN, 0, -SIDE_MARGIN, 0);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
        fontMetrics().elidedText(_text, Qt::ElideRight, area.width()));
}

} // namespace ui
