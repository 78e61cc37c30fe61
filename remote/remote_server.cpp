/*
 * Serves three fixed page files over plain HTTP and passes GET /ws upgrade requests on the same
 * port to a QWebSocketServer that never listens itself. A page must first send a Hello with the
 * access code; a wrong code puts its peer address under a doubling wait. Fader changes from any
 * source are gathered in _pending by the model's value_changed handler and sent by the single-shot
 * flush timer, while two other timers poll the stream text and close silent pages. Nothing is
 * served until start succeeds, and stop tears it all down.
 */
#include "remote_server.h"

#include "fader_model.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace remote {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds FLUSH_DELAY { 10 };
constexpr std::chrono::milliseconds IDLE_CHECK { 5000 };
constexpr std::chrono::milliseconds STATUS_INTERVAL { 1000 };
constexpr std::chrono::seconds COMPLAINT_INTERVAL { 1 };
// Connections that have not yet sent a whole request, at most.
constexpr int MAX_PAGE_REQUESTS = 32;

struct Asset
{
    const char *path;
    const char *resource;
    const char *type;
};
// Apart from a /ws upgrade, these are the only targets answered with 200; any other path gets 404.
constexpr Asset ASSETS[] = {
    { "/", ":/remote/index.html", "text/html; charset=utf-8" },
    { "/remote.js", ":/remote/remote.js", "text/javascript; charset=utf-8" },
    { "/remote.css", ":/remote/remote.css", "text/css; charset=utf-8" },
};

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Content-Length always counts the body, so a HEAD reply can chop the body afterwards and still
// state the GET length.
QByteArray response(int status, const char *reason, const char *type, const QByteArray &body)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    head += "Content-Type: " + QByteArray(type) + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Cache-Control: no-store\r\n"
            "X-Content-Type-Options: nosniff\r\n"
            "Referrer-Policy: no-referrer\r\n"
            "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; "
            "connect-src 'self'; img-src 'self'; frame-ancestors 'none'\r\n"
            "Connection: close\r\n\r\n";
    return head + body;
}

// Sends e.g. {"type":"refused","reason":"wait","seconds":3}, then closes with a policy-violation
// code; seconds is added only when positive.
void refuse(QWebSocket *socket, const QString &reason, int seconds = 0)
{
    QJsonObject refused { { "type", "refused" }, { "reason", reason } };
    if (seconds > 0)
        refused.insert(QStringLiteral("seconds"), seconds);
    socket->sendTextMessage(QString::fromUtf8(json(refused)));
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
}

} // namespace

RemoteServer::RemoteServer(
    console::FaderModel &faders, Surroundings surroundings, Limits limits, QObject *parent)
    : QObject(parent), _faders(faders), _surroundings(std::move(surroundings)), _limits(limits)
{
    _flush.setSingleShot(true);
    _flush.setInterval(FLUSH_DELAY);
    connect(&_flush, &QTimer::timeout, this, [this] { _flush_values(); });
    // Checks at least every five seconds and at least twice per idle timeout: 60000 ms gives 5000
    // ms, 4000 ms gives 2000 ms.
    _idle.setInterval(std::min(IDLE_CHECK, _limits.idle_timeout / 2));
    connect(&_idle, &QTimer::timeout, this, [this] { _check_idle(); });
    _status.setInterval(STATUS_INTERVAL);
    // Polls the stream text once a second and broadcasts only a changed text.
    connect(&_status, &QTimer::timeout, this, [this] {
        const QString stream = _surroundings.stream();
        if (stream == _last_stream)
            return;
        _last_stream = stream;
        _broadcast(json({ { "type", "stream" }, { "text", stream } }));
    });

    // Every move, from any surface, reaches every page; a burst of them
    // goes out as one message.
    connect(&_faders, &console::FaderModel::value_changed, this, [this](int idx, int value) {
        if (_clients.empty())
            return;
        // Keyed by fader, so a later move of the same fader within the flush window replaces the
        // earlier one; _moving names the page whose Move is being applied, or is null for other
        // sources.
        _pending[idx] = { value, _moving };
        // Only the first change of a burst starts the timer, so later changes do not push the
        // flush back.
        if (!_flush.isActive())
            _flush.start();
    });
    // A new profile can change names and looks, so every admitted page gets the whole state again.
    connect(&_faders, &console::FaderModel::profile_changed, this, [this] {
        for (auto &[socket, client] : _clients) {
            if (client.admitted)
                _send_state(socket);
        }
    });
}

RemoteServer::~RemoteServer()
{
    stop();
}

std::optional<QString> RemoteServer::start(const QHostAddress &bind, quint16 port)
{
    // Any earlier listener and its pages go first, and each start issues a fresh access code.
    stop();
    _code = AccessCode::generate();
    _tcp = new QTcpServer(this);
    _web = new QWebSocketServer(
        QStringLiteral("Quendal remote"), QWebSocketServer::NonSecureMode, this);
    _web->setMaxPendingConnections(_limits.max_clients);
    connect(_tcp, &QTcpServer::newConnection, this, [this] { _accept(); });
    connect(_web, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = _web->nextPendingConnection())
            _admit_socket(socket);
    });
    // Only the TCP server listens; the WebSocket server receives its sockets from _serve_page.
    if (!_tcp->listen(bind, port)) {
        const QString error = _tcp->errorString();
        stop();
        return error;
    }
    _idle.start();
    _status.start();
    return std::nullopt;
}

void RemoteServer::stop()
{
    _flush.stop();
    _idle.stop();
    _status.stop();
    _pending.clear();
    // The map is emptied and each socket's connections to this object are cut before it is
    // aborted, so no disconnected handler touches the map while it is walked.
    for (auto &[socket, client] : std::exchange(_clients, {})) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (_tcp) {
        // Page requests still being read are the TCP server's children.
        for (QTcpSocket *pending : _tcp->findChildren<QTcpSocket *>())
            pending->abort();
        _tcp->close();
        _tcp->deleteLater();
        _tcp = nullptr;
    }
    if (_web) {
        _web->close();
        _web->deleteLater();
        _web = nullptr;
    }
    _failures.clear();
    _last_stream.clear();
}

bool RemoteServer::listening() const
{
    return _tcp && _tcp->isListening();
}

quint16 RemoteServer::port() const
{
    return _tcp ? _tcp->serverPort() : 0;
}

int RemoteServer::clients() const
{
    return int(_clients.size());
}

QStringList RemoteServer::urls() const
{
    QStringList urls;
    if (!listening())
        return urls;
    QList<QHostAddress> addresses;
    // A wildcard bind has no single address to show, so each IPv4 address on an interface that is
    // up and running is listed.
    if (_tcp->serverAddress() == QHostAddress::Any
        || _tcp->serverAddress() == QHostAddress::AnyIPv4) {
        // Only interfaces that are up can be reached.
        for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
            const auto flags = interface.flags();
            if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning))
                continue;
            for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
                if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                    addresses << entry.ip();
            }
        }
    } else {
        addresses << _tcp->serverAddress();
    }
    for (const QHostAddress &address : addresses) {
        // The code travels in the fragment after #, which browsers keep out of the HTTP request.
        urls << QStringLiteral("http://%1:%2/#%3")
                    .arg(address.toString())
                    .arg(port())
                    .arg(_code.text());
    }
    return urls;
}

void RemoteServer::_accept()
{
    while (QTcpSocket *socket = _tcp->nextPendingConnection()) {
        // The count includes the socket just taken, so with 32 requests already open the 33rd is
        // aborted; sockets handed to the WebSocket server are reparented and leave the count.
        if (_tcp->findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly).size()
            > MAX_PAGE_REQUESTS) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        _serve_page(socket);
    }
}

void RemoteServer::_serve_page(QTcpSocket *socket)
{
    // A request that never completes is not kept waiting on.
    auto *timeout = new QTimer(socket);
    // Stalled requests are aborted after request_timeout; the timer is the socket's child and dies
    // with it.
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, socket, [socket] { socket->abort(); });
    timeout->start(_limits.request_timeout);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, timeout] {
        // peek leaves the bytes in the socket so a WebSocket handshake can be handed on unread;
        // each readyRead re-peeks from the start.
        const QByteArray head = socket->peek(_limits.max_request_head);
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0) {
            // No blank line within max_request_head bytes means 431 and close; below the limit,
            // wait for more data.
            if (head.size() >= _limits.max_request_head) {
                socket->write(response(431, "Request Header Fields Too Large",
                    "text/plain; charset=utf-8", "Request header too large\n"));
                socket->disconnectFromHost();
            }
            return;
        }
        const QList<QByteArray> lines = head.left(end).split('\n');
        // 'GET /remote.js HTTP/1.1' gives method GET and target /remote.js; missing parts come
        // back empty and match nothing.
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        const QByteArray method = request.value(0);
        const QByteArray target = request.value(1);
        bool upgrade = false;
        for (const QByteArray &line : lines) {
            const QByteArray header = line.trimmed().toLower();
            if (header.startsWith("upgrade:") && header.contains("websocket"))
                upgrade = true;
        }
        if (method == "GET" && target == "/ws" && upgrade && _web) {
            // The WebSocket server reads the handshake itself.
            timeout->stop();
            // Cuts this handler and the self-deletion, and removes the socket from the TCP
            // server's children so it no longer counts as a page request nor dies with that
            // server.
            socket->disconnect(this);
            disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->setParent(nullptr);
            _web->handleConnection(socket);
            return;
        }
        socket->readAll();
        timeout->stop();
        const auto asset = std::find_if(
            std::begin(ASSETS), std::end(ASSETS), [&](const Asset &a) { return target == a.path; });
        // The method is checked before the path, so POST to an unknown path gets 405, not 404.
        if (method != "GET" && method != "HEAD") {
            socket->write(response(
                405, "Method Not Allowed", "text/plain; charset=utf-8", "Method not allowed\n"));
        } else if (asset == std::end(ASSETS)) {
            socket->write(response(404, "Not Found", "text/plain; charset=utf-8", "Not found\n"));
        } else {
            QFile file(QString::fromLatin1(asset->resource));
            file.open(QIODevice::ReadOnly);
            const QByteArray body = file.readAll();
            QByteArray reply = response(200, "OK", asset->type, body);
            if (method == "HEAD")
                reply.chop(body.size());
            socket->write(reply);
        }
        socket->disconnectFromHost();
    });
}

void RemoteServer::_admit_socket(QWebSocket *socket)
{
    // Owned here, so none outlives the server even before deleteLater runs.
    socket->setParent(this);
    // A page over the limit is refused as busy, never entered in _clients, and deletes itself once
    // closed.
    if (int(_clients.size()) >= _limits.max_clients) {
        refuse(socket, QStringLiteral("busy"));
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        return;
    }
    socket->setMaxAllowedIncomingMessageSize(quint64(MAX_MESSAGE_SIZE));
    socket->setMaxAllowedIncomingFrameSize(quint64(MAX_MESSAGE_SIZE));
    // Starts unadmitted; last_heard set now lets a silent page be closed after idle_timeout.
    _clients[socket] = Client { socket->peerAddress(), false, Clock::now() };
    connect(socket, &QWebSocket::textMessageReceived, this,
        [this, socket](const QString &text) { _receive(socket, text); });
    // Binary frames are only logged; the page stays connected.
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket] {
        const auto found = _clients.find(socket);
        if (found != _clients.end())
            _drop(socket, found->second, QStringLiteral("binary message"));
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        _clients.erase(socket);
        socket->deleteLater();
    });
}

void RemoteServer::_receive(QWebSocket *socket, const QString &text)
{
    const auto found = _clients.find(socket);
    if (found == _clients.end())
        return;
    Client &client = found->second;
    // Any message, even one rejected below, counts as activity for the idle check.
    client.last_heard = Clock::now();
    const Message message = parse_message(text.toUtf8());
    if (const auto *hello = std::get_if<Hello>(&message)) {
        if (!client.admitted)
            _hello(socket, client, *hello);
        return;
    }
    // Before admission anything but a Hello closes the connection with a code refusal; a second
    // Hello after admission is ignored.
    if (!client.admitted) {
        refuse(socket, QStringLiteral("code"));
        return;
    }
    if (const auto *move = std::get_if<Move>(&message)) {
        // While set_value runs, the value_changed handler files the change under this page, which
        // is then not sent its own move back.
        _moving = socket;
        // Pages number faders from 1, the model from 0: fader 16 is index 15.
        _faders.set_value(move->fader - 1, move->value);
        _moving = nullptr;
    } else if (const auto *restore = std::get_if<Restore>(&message)) {
        // Only a name from the server's own listing, never a path.
        if (!_surroundings.snapshots().contains(restore->name)) {
            _drop(socket, client, QStringLiteral("no such snapshot"));
            return;
        }
        if (const auto error = _surroundings.restore(restore->name))
            socket->sendTextMessage(
                QString::fromUtf8(json({ { "type", "error" }, { "text", *error } })));
    } else if (const auto *invalid = std::get_if<Invalid>(&message)) {
        _drop(socket, client, invalid->reason);
    }
}

void RemoteServer::_hello(QWebSocket *socket, Client &client, const Hello &hello)
{
    const QString peer = client.peer.toString();
    // Failures are kept per peer address, so reconnecting does not end a wait.
    Failures &failures = _failures[peer];
    const Clock::time_point now = Clock::now();
    // During a wait the code is not compared; the page learns the seconds left, rounded up, so 1.2
    // s gives 2.
    if (now < failures.wait_until) {
        const auto left = std::chrono::ceil<std::chrono::seconds>(failures.wait_until - now);
        refuse(socket, QStringLiteral("wait"), int(left.count()));
        return;
    }
    if (!_code.matches(hello.code)) {
        ++failures.count;
        // With the defaults, failures 1, 2 and 3 wait 1, 2 and 4 s; the seventh would wait 64 s
        // and is clamped to 60. The shift stops at 16.
        const std::chrono::milliseconds back_off =
            _limits.first_back_off * (1LL << std::min(failures.count - 1, 16));
        failures.wait_until = now + std::min(back_off, _limits.max_back_off);
        _surroundings.log(QStringLiteral("Remote: wrong access code from %1").arg(peer));
        refuse(socket, QStringLiteral("code"));
        return;
    }
    // A correct code clears the peer's record, admits the page and sends it the full state.
    _failures.remove(peer);
    client.admitted = true;
    _send_state(socket);
}

void RemoteServer::_drop(QWebSocket *socket, Client &client, const QString &reason)
{
    (void)socket;
    // Logs at most once per COMPLAINT_INTERVAL per page; the message is ignored and the connection
    // kept.
    const Clock::time_point now = Clock::now();
    if (now - client.last_complaint < COMPLAINT_INTERVAL)
        return;
    client.last_complaint = now;
    _surroundings.log(QStringLiteral("Remote: dropped a message from %1: %2")
                          .arg(client.peer.toString(), reason));
}

void RemoteServer::_send_state(QWebSocket *socket)
{
    QJsonArray faders;
    const auto values = _faders.values();
    for (int idx = 0; idx < int(values.size()); ++idx) {
        const FaderLook look = _surroundings.look(idx);
        faders.append(
            QJsonObject { { "number", idx + 1 }, { "name", look.name }, { "font", look.font_size },
                { "trough", look.trough }, { "value", values[std::size_t(idx)] } });
    }
    // The stream text sent here becomes the one the status timer compares against.
    _last_stream = _surroundings.stream();
    socket->sendTextMessage(QString::fromUtf8(json({ { "type", "state" }, { "faders", faders },
        { "label",
            QJsonObject { { "text", _surroundings.label_text },
                { "background", _surroundings.label_background } } },
        { "snapshots", QJsonArray::fromStringList(_surroundings.snapshots()) },
        { "stream", _last_stream } })));
}

void RemoteServer::_broadcast(const QByteArray &message)
{
    const QString text = QString::fromUtf8(message);
    for (auto &[socket, client] : _clients) {
        if (client.admitted)
            socket->sendTextMessage(text);
    }
}

void RemoteServer::_flush_values()
{
    // Taking the batch empties it, so changes made while sending go into the next batch.
    const auto pending = std::exchange(_pending, {});
    for (auto &[socket, client] : _clients) {
        if (!client.admitted)
            continue;
        QJsonArray changes;
        for (const auto &[idx, change] : pending) {
            // Changes from the desk carry a null source and reach every page; a page's own moves
            // are left out, so the mover may get nothing while others get [[3,200]].
            if (change.second != socket)
                changes.append(QJsonArray { idx + 1, change.first });
        }
        if (!changes.isEmpty())
            socket->sendTextMessage(
                QString::fromUtf8(json({ { "type", "values" }, { "values", changes } })));
    }
}

void RemoteServer::_check_idle()
{
    const Clock::time_point now = Clock::now();
    // Collected first, since closing may emit disconnected and erase from _clients during the
    // walk.
    std::vector<QWebSocket *> idle;
    for (const auto &[socket, client] : _clients) {
        if (now - client.last_heard > _limits.idle_timeout)
            idle.push_back(socket);
    }
    for (QWebSocket *socket : idle)
        socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("idle"));
}

} // namespace remote
