#pragma once

#include "receiver_search.h"

#include <QDialog>

#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace ui {

class Theme;

// The window that finds the Art-Net receivers on the network. Each search
// runs on a thread of its own, so the console never waits for it; nodes
// are listed as they answer. Picking one reports its address: the owner
// fills the receiver entry, and the operator still presses Apply. Nothing
// is polled except when asked, since polls slow down weak nodes.
class ReceiverFinder : public QDialog
{
    Q_OBJECT
public:
    using Search = std::function<artnet::SearchReport(
        const std::function<void(const artnet::FoundNode &)> &found, std::stop_token stop)>;
    static constexpr std::chrono::milliseconds LISTEN { 3000 };

    // `port` and `listen` are what `search` uses, for the messages.
    ReceiverFinder(QWidget *parent, const Theme &theme, Search search, int port,
        std::chrono::milliseconds listen = LISTEN);
    ~ReceiverFinder() override;

    // Starts a search, unless one is running.
    void search_again();
    bool searching() const { return _searching; }

    QTreeWidget *list() const { return _list; }
    QString message() const;

signals:
    void picked(const QString &address);
    void search_finished();

private:
    void _add(const artnet::FoundNode &node);
    void _finish(const artnet::SearchReport &report);
    void _pick();
    QString _seconds() const;

    Search _search;
    int _port;
    std::chrono::milliseconds _listen;
    bool _searching = false;
    QLabel *_message = nullptr;
    QTreeWidget *_list = nullptr;
    QPushButton *_use = nullptr;
    QPushButton *_again = nullptr;
    std::jthread _worker;
};

// "Net:Sub-Net:Universe" of a 15-bit Port-Address, as nodes show it.
QString port_address_text(std::uint16_t port_address);

} // namespace ui
