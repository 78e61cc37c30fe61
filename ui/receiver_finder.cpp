/*
 * Runs the receiver search on a worker thread and shows its results in a non-modal dialog.
 * search_again clears the list and starts a jthread that calls the Search function. Each found
 * node, and then the final report, is queued back to the GUI thread, where _add appends a row and
 * _finish writes the summary and re-enables searching. _searching blocks overlapping searches. The
 * destructor stops and joins the worker before the widgets go.
 */
#include "receiver_finder.h"

#include "theme.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace ui {

namespace {

// COLUMNS comes last, so it equals the number of columns.
enum Column { ADDRESS, SHORT_NAME, LONG_NAME, OUTPUTS, OURS, COLUMNS };
// This console sends Port-Address 0.
constexpr std::uint16_t OUR_PORT_ADDRESS = 0;

} // namespace

QString port_address_text(std::uint16_t port_address)
{
    // Bits 14–8 are the Net, 7–4 the Sub-Net and 3–0 the Universe: 0x123 shows as "1:2:3".
    return QStringLiteral("%1:%2:%3")
        .arg(port_address >> 8 & 0x7f)
        .arg(port_address >> 4 & 0x0f)
        .arg(port_address & 0x0f);
}

ReceiverFinder::ReceiverFinder(
    QWidget *parent, const Theme &theme, Search search, int port, std::chrono::milliseconds listen)
    : QDialog(parent), _search(std::move(search)), _port(port), _listen(listen)
{
    setWindowTitle(QStringLiteral("Find receivers"));
    setModal(false);
    auto *window_box = new QVBoxLayout(this);
    window_box->setContentsMargins(0, 0, 0, 0);
    // The theme goes on this inner frame, which fills the whole dialog.
    auto *contents = new QFrame(this);
    theme.apply_to(*contents);
    window_box->addWidget(contents);

    auto *box = new QVBoxLayout(contents);
    box->setContentsMargins(10, 10, 10, 10);
    box->setSpacing(10);
    _message = new QLabel(contents);
    _message->setObjectName(QStringLiteral("finder_message"));
    _message->setWordWrap(true);
    _message->setTextFormat(Qt::PlainText);
    _message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for the longest message, so the list does not jump as it changes.
    _message->setMinimumHeight(4 * _message->fontMetrics().lineSpacing());
    box->addWidget(_message);

    _list = new QTreeWidget(contents);
    _list->setObjectName(QStringLiteral("finder_list"));
    _list->setAccessibleName(QStringLiteral("Receivers found"));
    _list->setRootIsDecorated(false);
    _list->setColumnCount(COLUMNS);
    _list->setHeaderLabels({ QStringLiteral("Address"), QStringLiteral("Short name"),
        QStringLiteral("Long name"), QStringLiteral("Outputs"),
        QStringLiteral("Outputs %1").arg(port_address_text(OUR_PORT_ADDRESS)) });
    // Columns widen to fit names as rows arrive.
    _list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    box->addWidget(_list, 1);

    auto *buttons = new QHBoxLayout;
    _use = new QPushButton(QStringLiteral("Use"), contents);
    _use->setObjectName(QStringLiteral("finder_use"));
    _use->setEnabled(false);
    _again = new QPushButton(QStringLiteral("Search again"), contents);
    _again->setObjectName(QStringLiteral("finder_again"));
    auto *close = new QPushButton(QStringLiteral("Close"), contents);
    buttons->addWidget(_use);
    buttons->addStretch(1);
    buttons->addWidget(_again);
    buttons->addWidget(close);
    box->addLayout(buttons);

    connect(_list, &QTreeWidget::itemSelectionChanged, this,
        [this] { _use->setEnabled(!_list->selectedItems().isEmpty()); });
    // Double-click or Enter on a row picks it, just like Use.
    connect(_list, &QTreeWidget::itemActivated, this, [this] { _pick(); });
    connect(_use, &QPushButton::clicked, this, [this] { _pick(); });
    connect(_again, &QPushButton::clicked, this, [this] { search_again(); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    resize(640, 320);
}

ReceiverFinder::~ReceiverFinder()
{
    // Whatever it still posts is dropped with this object.
    _worker.request_stop();
    // There is no thread to join if no search was ever started.
    if (_worker.joinable())
        _worker.join();
}

QString ReceiverFinder::message() const
{
    return _message->text();
}

void ReceiverFinder::search_again()
{
    // Ignored while a search runs, so two workers never share _worker.
    if (_searching)
        return;
    _searching = true;
    _again->setEnabled(false);
    _use->setEnabled(false);
    _list->clear();
    _message->setText(
        QStringLiteral("Searching for Art-Net receivers for %1\u2026").arg(_seconds()));
    // _searching clears only in _finish, which the old worker posts as its last act, so this join
    // waits at most for that thread to return.
    if (_worker.joinable())
        _worker.join();
    // A copy of _search goes into the thread, so the worker never reads the member. The stop_token
    // is the one the destructor signals.
    _worker = std::jthread([this, search = _search](std::stop_token stop) {
        const artnet::SearchReport report = search(
            [this](const artnet::FoundNode &node) {
                // The found callback runs on the worker thread. The node is copied into a queued
                // call, so _add touches widgets only on the GUI thread.
                QMetaObject::invokeMethod(
                    this, [this, node] { _add(node); }, Qt::QueuedConnection);
            },
            stop);
        // Posted after every node callback, so the summary always follows all the rows of its
        // search.
        QMetaObject::invokeMethod(
            this, [this, report] { _finish(report); }, Qt::QueuedConnection);
    });
}

void ReceiverFinder::_add(const artnet::FoundNode &node)
{
    QStringList outputs;
    for (const std::uint16_t output : node.reply.outputs)
        outputs << port_address_text(output);
    auto *item = new QTreeWidgetItem(_list);
    item->setText(ADDRESS, QString::fromStdString(node.address));
    item->setText(SHORT_NAME, QString::fromStdString(node.reply.short_name));
    item->setText(LONG_NAME, QString::fromStdString(node.reply.long_name));
    item->setText(OUTPUTS, outputs.isEmpty() ? QStringLiteral("none") : outputs.join(u", "));
    item->setText(OURS, node.outputs(OUR_PORT_ADDRESS) ? QStringLiteral("yes") : QString());
}

void ReceiverFinder::_finish(const artnet::SearchReport &report)
{
    _searching = false;
    _again->setEnabled(true);
    QString text;
    // A bind failure outranks the node count, since no answers could have been heard at all.
    if (!report.bind_error.empty()) {
        text = QStringLiteral("Cannot listen for answers: UDP port %1 cannot be used on this "
                              "computer (%2).")
                   .arg(_port)
                   .arg(QString::fromStdString(report.bind_error));
    } else if (report.nodes.empty()) {
        text = QStringLiteral("No receiver answered within %1.").arg(_seconds());
    } else {
        text = QStringLiteral("Found %1. Pick one to fill in the receiver address, then press "
                              "Apply.")
                   .arg(report.nodes.size() == 1
                           ? QStringLiteral("1 receiver")
                           : QStringLiteral("%1 receivers").arg(report.nodes.size()));
    }
    // These notes are appended to whichever main message was chosen.
    if (report.port_shared) {
        text += QStringLiteral(" Another program on this computer also listens on UDP port %1, "
                               "so some answers may have gone to it instead.")
                    .arg(_port);
    }
    if (!report.send_errors.empty()) {
        QStringList failed;
        for (const std::string &error : report.send_errors)
            failed << QString::fromStdString(error);
        text += QStringLiteral(" The search could not go out to %1.").arg(failed.join(u"; "));
    }
    if (report.ignored > 0)
        text += QStringLiteral(" %1 other datagrams were ignored.").arg(report.ignored);
    _message->setText(text);
    emit search_finished();
}

QString ReceiverFinder::_seconds() const
{
    // 3000 ms gives "3 seconds" and 1500 ms gives "1.5 seconds"; exactly 1000 ms gives the
    // singular.
    const double seconds = double(_listen.count()) / 1000;
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

void ReceiverFinder::_pick()
{
    const QList<QTreeWidgetItem *> selected = _list->selectedItems();
    // The first selected row's Address column is what gets reported.
    if (!selected.isEmpty())
        emit picked(selected.first()->text(ADDRESS));
}

} // namespace ui
