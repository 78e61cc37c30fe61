/*
 * Drives the remote server over real loopback sockets on this thread. Each test starts a server on
 * a free port, with canned surroundings that record log lines and restores. It connects WebSocket
 * pages that collect every JSON message heard, and waits in the event loop for the server's
 * replies. Tests set limits before start, because start hands them to the server.
 */
#include "fader_model.h"
#include "profile_file.h"
#include "remote_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A page, as far as the server can tell.
class Page
{
public:
    // The constructor returns only after the connection settles or 5 s pass, so a page can speak
    // as soon as it exists.
    explicit Page(quint16 port)
    {
        // Each message is stored parsed as a JSON object; a text that is not a JSON object is
        // stored as an empty object.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            heard.push_back(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
        // Connected, or refused and closed already.
        opened = QTest::qWaitFor(
            [&] {
                return socket.state() == QAbstractSocket::ConnectedState || !heard.empty()
                    || socket.state() == QAbstractSocket::UnconnectedState;
            },
            5000);
    }

    // Sends raw text, so tests can send malformed JSON and anything else the parser must refuse.
    void say(const QByteArray &text) { socket.sendTextMessage(QString::fromUtf8(text)); }
    void hello(const QString &code)
    {
        say(QJsonDocument(QJsonObject { { "type", "hello" }, { "code", code } }).toJson());
    }

    // The first message of `type` heard so far, waiting up to 5 s for it.
    std::optional<QJsonObject> wait_for(const QString &type)
    {
        std::optional<QJsonObject> found;
        (void)QTest::qWaitFor(
            [&] {
                // Searches all of heard on each poll, so an older match returns at once; tests
                // clear heard first to wait for a newer one.
                for (const QJsonObject &m : heard) {
                    if (m.value("type").toString() == type) {
                        found = m;
                        return true;
                    }
                }
                return false;
            },
            5000);
        return found;
    }
    bool closed_by_server()
    {
        // True only if the socket becomes unconnected within 5 s, whichever side closed it.
        return QTest::qWaitFor(
            [&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
    }

    QWebSocket socket;
    std::vector<QJsonObject> heard;
    bool opened = false;
};

// Holds the model, the log and restore records, and the limits the server is built with; server
// stays null until start.
class RemoteServerTest : public ::testing::Test
{
protected:
    console::FaderModel faders;
    QStringList said;
    QStringList restored;
    remote::Limits limits;
    std::unique_ptr<remote::RemoteServer> server;

    remote::RemoteServer &start()
    {
        remote::Surroundings around;
        // Only fader 0 has a name; every fader gets size 14 and trough colour #203040, which the
        // state test reads back.
        around.look = [](int idx) {
            return remote::FaderLook { idx == 0 ? QStringLiteral("Dimmer") : QString(), 14,
                QStringLiteral("#203040") };
        };
        around.snapshots = [] { return QStringList { "scene 1.json", "wash.json" }; };
        // Records each name asked for and reports no error.
        around.restore = [this](const QString &name) {
            restored << name;
            return std::optional<QString>();
        };
        around.stream = [] { return QStringLiteral("Streaming to 10.0.0.5"); };
        around.log = [this](const QString &line) { said << line; };
        server = std::make_unique<remote::RemoteServer>(faders, around, limits);
        // Port 0 lets the system pick a free port, which is read back through port(); a start
        // error ends the test with its text.
        const auto error = server->start(QHostAddress::LocalHost, 0);
        if (error)
            throw std::runtime_error(error->toStdString());
        return *server;
    }

    // Returns a page only once a state message follows its hello with the server's current code;
    // otherwise it throws so that the test fails.
    std::unique_ptr<Page> admitted_page()
    {
        auto page = std::make_unique<Page>(server->port());
        page->hello(server->code());
        if (!page->wait_for("state"))
            throw std::runtime_error("the right code was not let in");
        return page;
    }
};

// Sends one raw request and gathers the reply until the server closes the connection or 5 s pass;
// the final readAll takes any bytes that came with the close.
QByteArray http(quint16 port, const QByteArray &request)
{
    // The server answers on this same thread, so the reply is awaited in
    // the event loop, not in a blocking read.
    QTcpSocket socket;
    QByteArray reply;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(request);
    (void)QTest::qWaitFor(
        [&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
    return reply + socket.readAll();
}

} // namespace

TEST_F(RemoteServerTest, TheRightCodeGetsTheStateAndMovesRunBothWaysThroughTheModel)
{
    start();
    auto phone = admitted_page();
    auto tablet = admitted_page();
    const QJsonObject state = *phone->wait_for("state");
    const QJsonArray looks = state.value("faders").toArray();
    // One entry per fader, numbered from 1, with the look given in start.
    ASSERT_EQ(looks.size(), 16);
    EXPECT_EQ(looks[0].toObject().value("name").toString(), "Dimmer");
    EXPECT_EQ(looks[0].toObject().value("trough").toString(), "#203040");
    EXPECT_EQ(looks[15].toObject().value("number").toInt(), 16);
    EXPECT_EQ(state.value("snapshots").toArray().size(), 2);
    EXPECT_EQ(state.value("stream").toString(), "Streaming to 10.0.0.5");

    phone->say(R"({"type":"move","fader":3,"value":200})");
    // Fader 3 on the page is index 2 in the model.
    ASSERT_TRUE(QTest::qWaitFor([&] { return faders.values()[2] == 200; }, 5000));
    const auto echoed = tablet->wait_for("values");
    ASSERT_TRUE(echoed);
    // A values message holds pairs of fader number and value, here [3, 200].
    EXPECT_EQ(echoed->value("values").toArray()[0].toArray(), (QJsonArray { 3, 200 }));
    // Sent in the same flush as the tablet's: had the phone been sent it,
    // it would be here by now.
    QTest::qWait(50);
    EXPECT_TRUE(std::none_of(phone->heard.begin(), phone->heard.end(), [](const QJsonObject &m) {
        return m.value("type").toString() == "values";
    })) << "the mover does not get its own move back";

    // The desk moves: every page hears it.
    phone->heard.clear();
    // Index 15 is fader 16 on the pages.
    faders.set_value(15, 77);
    const auto desk = phone->wait_for("values");
    ASSERT_TRUE(desk);
    EXPECT_EQ(desk->value("values").toArray()[0].toArray(), (QJsonArray { 16, 77 }));

    // A restore by a listed name only.
    phone->say(R"({"type":"restore","name":"wash.json"})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return restored == QStringList { "wash.json" }; }, 5000));
}

TEST_F(RemoteServerTest, ANewProfileSendsEveryPageTheWholeStateAgain)
{
    start();
    auto page = admitted_page();
    page->heard.clear();
    faders.set_profile(storage::default_profile("#1a1a1a"));
    EXPECT_TRUE(page->wait_for("state")) << "names, sizes and colours as saved in the editor";
}

TEST_F(RemoteServerTest, APageBackAfterADropGetsTheWholeStateAsItIsNow)
{
    start();
    auto phone = admitted_page();
    // abort drops the connection without a close handshake, as a lost phone would.
    phone->socket.abort();
    faders.set_value(7, 99); // while the phone is away
    auto back = admitted_page();
    const QJsonArray looks = back->wait_for("state")->value("faders").toArray();
    // The state sent on return carries the value set while the phone was away.
    EXPECT_EQ(looks[7].toObject().value("value").toInt(), 99);
    // The dropped client must in time be counted out, leaving only the new page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->clients() == 1; }, 5000));
}

TEST_F(RemoteServerTest, AWrongCodeIsRefusedAndTheNextTryMustWait)
{
    // Long enough that the hurried try below comes within it, even under ASan.
    limits.first_back_off = 2000ms;
    start();
    Page guess(server->port());
    guess.hello(QStringLiteral("WRONG1"));
    const auto refused = guess.wait_for("refused");
    ASSERT_TRUE(refused);
    // The reason tells a wrong code apart from a wait or a full server.
    EXPECT_EQ(refused->value("reason").toString(), "code");
    EXPECT_TRUE(guess.closed_by_server());

    // Even the right code is not looked at during the back-off.
    Page hurried(server->port());
    hurried.hello(server->code());
    const auto wait = hurried.wait_for("refused");
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->value("reason").toString(), "wait");
    EXPECT_TRUE(hurried.closed_by_server());
    // The refusal is the only message, so no state came before it.
    EXPECT_EQ(hurried.heard.size(), 1u);

    // 2100 ms passes the 2000 ms back-off with 100 ms to spare.
    QTest::qWait(2100);
    Page patient(server->port());
    patient.hello(server->code());
    EXPECT_TRUE(patient.wait_for("state"));
    EXPECT_TRUE(said.contains("Remote: wrong access code from 127.0.0.1"));
}

TEST_F(RemoteServerTest, HostileMessagesAreDroppedAndReachNothing)
{
    start();
    // Before the code, a move closes the connection and moves nothing.
    Page stranger(server->port());
    stranger.say(R"({"type":"move","fader":1,"value":255})");
    EXPECT_TRUE(stranger.closed_by_server());

    auto page = admitted_page();
    // Each of these is out of range, of the wrong type, a path outside the snapshot list, an
    // unknown type, or not a JSON object.
    for (const char *text :
        { R"({"type":"move","fader":0,"value":255})", R"({"type":"move","fader":1,"value":9999})",
            R"({"type":"move","fader":1.5,"value":1})",
            R"({"type":"restore","name":"../../etc/passwd"})",
            R"({"type":"restore","name":"/tmp/x.json"})", R"({"type":"eval","code":"x"})",
            "not json", R"([1,2,3])" })
        page->say(text);
    // Binary frames must be dropped like the bad texts, leaving the connection open.
    page->socket.sendBinaryMessage(QByteArray(8, '\x01'));
    page->say(R"({"type":"ping"})");
    QTest::qWait(300);
    EXPECT_EQ(faders.values(), (std::array<int, 16> {}));
    EXPECT_TRUE(restored.isEmpty());
    // The bad messages, all sent well within a second, must produce just one log line.
    EXPECT_EQ(said.size(), 1) << "at most one line a second per client: "
                              << said.join('|').toStdString();
    EXPECT_EQ(page->socket.state(), QAbstractSocket::ConnectedState) << "bad messages only drop";

    // Oversized: Qt closes the connection before it is read.
    page->say(QByteArray(R"({"type":"hello","code":")") + QByteArray(4000, 'A') + "\"}");
    EXPECT_TRUE(page->closed_by_server());
    EXPECT_EQ(faders.values(), (std::array<int, 16> {}));
}

TEST_F(RemoteServerTest, ConnectionsAreLimitedIdleOnesTimeOutAndStopClosesAll)
{
    limits.max_clients = 2;
    // Long enough for the set-up below on a slow machine, or under ASan.
    limits.idle_timeout = 3000ms;
    start();
    auto first = admitted_page();
    auto second = admitted_page();
    // With max_clients at 2, the third connection is refused as busy before it says anything.
    Page third(server->port());
    const auto busy = third.wait_for("refused");
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->value("reason").toString(), "busy");

    // The first keeps talking, the second goes quiet.
    // Until the second is closed as idle, which takes 3 to 4.5 s.
    for (int i = 0; i < 60 && second->socket.state() != QAbstractSocket::UnconnectedState; ++i) {
        // Pings every 100 ms keep the first page alive; the loop stops once the second closes, or
        // after 60 rounds, about 6 s.
        first->say(R"({"type":"ping"})");
        QTest::qWait(100);
    }
    EXPECT_EQ(second->socket.state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(first->socket.state(), QAbstractSocket::ConnectedState);

    server->stop();
    EXPECT_TRUE(first->closed_by_server());
    EXPECT_FALSE(server->listening());
}

TEST_F(RemoteServerTest, ServesItsPageAndNothingElse)
{
    start();
    const quint16 port = server->port();
    const QByteArray page = http(port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200 OK\r\n")) << page.left(200).toStdString();
    // The page is served with a Content-Security-Policy starting from default-src 'none', and it
    // loads its script from remote.js.
    EXPECT_TRUE(page.contains("Content-Security-Policy: default-src 'none'"));
    EXPECT_TRUE(page.contains("<script src=\"remote.js\""));
    EXPECT_TRUE(http(port, "GET /remote.js HTTP/1.1\r\n\r\n").contains("WebSocket"));

    // A path outside the page, a query string, a method other than GET and a 9000-byte header get
    // 404, 404, 405 and 431 in turn.
    const std::pair<QByteArray, QByteArray> refused[] = {
        { "GET /../../etc/passwd HTTP/1.1\r\n\r\n", "HTTP/1.1 404 " },
        { "GET /index.html?x HTTP/1.1\r\n\r\n", "HTTP/1.1 404 " },
        { "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 " },
        { "GET / HTTP/1.1\r\nX-Pad: " + QByteArray(9000, 'a') + "\r\n\r\n", "HTTP/1.1 431 " },
    };
    for (const auto &[request, status] : refused) {
        SCOPED_TRACE(request.left(40).toStdString());
        EXPECT_TRUE(http(port, request).startsWith(status));
    }
}

TEST_F(RemoteServerTest, APortInUseIsReportedAndTheCodeIsNewForEachStart)
{
    start();
    const QString first_code = server->code();
    // A second server with empty surroundings, on the taken port, must report an error and not
    // listen.
    remote::RemoteServer other(faders, {});
    const auto error = other.start(QHostAddress::LocalHost, server->port());
    ASSERT_TRUE(error);
    EXPECT_FALSE(other.listening());
    // Starting the running server again succeeds and makes a new code.
    ASSERT_FALSE(server->start(QHostAddress::LocalHost, 0));
    EXPECT_NE(server->code(), first_code);
    ASSERT_FALSE(server->urls().isEmpty());
    EXPECT_EQ(server->urls().front(),
        QStringLiteral("http://127.0.0.1:%1/#%2").arg(server->port()).arg(server->code()));
}
