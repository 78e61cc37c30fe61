#pragma once

#include "access_code.h"
#include "protocol.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace console {
class FaderModel;
}

namespace remote {

// How one fader looks on the desk.
struct FaderLook
{
    QString name;
    int font_size = 12;
    QString trough = QStringLiteral("#1a1a1a");
};

// What the server shows beside the faders, from its owner.
struct Surroundings
{
    std::function<FaderLook(int idx)> look = [](int) { return FaderLook {}; };
    // Colours as the console shows them: label text and background.
    QString label_text = QStringLiteral("#ffffff");
    QString label_background = QStringLiteral("#000000");
    // The snapshot files a page may restore, by name.
    std::function<QStringList()> snapshots = [] { return QStringList(); };
    // Restores the named snapshot, one of those listed; returns an error text
    // or nothing.
    std::function<std::optional<QString>(const QString &name)> restore = [](const QString &) {
        return std::optional<QString>(QStringLiteral("no snapshots here"));
    };
    // Where the stream goes, as the status line says it.
    std::function<QString()> stream = [] { return QString(); };
    // One line of diagnostics.
    std::function<void(const QString &)> log = [](const QString &) {};
};

struct Limits
{
    int max_clients = 16;
    std::chrono::milliseconds idle_timeout { 60000 };
    // After a wrong code, the peer waits this long, doubled per further
    // failure, before its next code is even looked at.
    std::chrono::milliseconds first_back_off { 1000 };
    std::chrono::milliseconds max_back_off { 60000 };
    // Largest request head the page server reads.
    qsizetype max_request_head = 8192;
    std::chrono::milliseconds request_timeout { 5000 };
};

// The phone remote: serves one page (from the executable's resources) and
// talks to it over a WebSocket on the same port, through the fader model,
// so the desk, the channels and every page follow each other. Everything
// runs on the thread that owns it, with Qt's non-blocking sockets; nothing
// here waits on the network.
class RemoteServer : public QObject
{
    Q_OBJECT
public:
    RemoteServer(console::FaderModel &faders, Surroundings surroundings, Limits limits = {},
        QObject *parent = nullptr);
    ~RemoteServer() override;

    // Listens on `bind`:`port` with a new access code. Returns an error text,
    // or nothing once listening.
    std::optional<QString> start(const QHostAddress &bind, quint16 port);
    // Closes every connection at once and stops listening.
    void stop();
    bool listening() const;
    quint16 port() const;
    const QString &code() const { return _code.text(); }
    int clients() const;

    // The page's address for each usable IPv4 address, with the code.
    QStringList urls() const;

private:
    struct Client
    {
        QHostAddress peer;
        bool admitted = false;
        std::chrono::steady_clock::time_point last_heard;
        std::chrono::steady_clock::time_point last_complaint {};
    };
    struct Failures
    {
        int count = 0;
        std::chrono::steady_clock::time_point wait_until {};
    };

    void _accept();
    void _serve_page(QTcpSocket *socket);
    void _admit_socket(QWebSocket *socket);
    void _receive(QWebSocket *socket, const QString &text);
    void _hello(QWebSocket *socket, Client &client, const Hello &hello);
    void _drop(QWebSocket *socket, Client &client, const QString &reason);
    void _send_state(QWebSocket *socket);
    void _broadcast(const QByteArray &message);
    void _flush_values();
    void _check_idle();

    console::FaderModel &_faders;
    Surroundings _surroundings;
    Limits _limits;
    AccessCode _code { QString() };
    QTcpServer *_tcp = nullptr;
    QWebSocketServer *_web = nullptr;
    std::map<QWebSocket *, Client> _clients;
    QHash<QString, Failures> _failures;
    // Fader changes gathered for the next send to the pages, each with the
    // page that made it, which does not get its own move back.
    std::map<int, std::pair<int, QWebSocket *>> _pending;
    QWebSocket *_moving = nullptr;
    QTimer _flush;
    QTimer _idle;
    QTimer _status;
    QString _last_stream;
};

} // namespace remote
