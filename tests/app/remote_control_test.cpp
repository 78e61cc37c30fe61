/*
 * Checks the remote-control server behind the window's Remote button. Settings are seeded in the
 * script directory, and a page is simulated by a WebSocket client. The server is off unless the
 * run is given a port or the button is pressed, and only the button writes the "remote" settings.
 * A page connects to /ws, sends a hello carrying the server's code and gets a state message back;
 * later messages move faders or restore snapshots. A port already held by another listener leaves
 * the button unchecked with a warning sign while the stream goes on.
 */
#include "app_fixture.h"
#include "file_text.h"
#include "free_port.h"
#include "remote_panel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

using test_support::put;
using test_support::slurp;

namespace {

class RemoteControlTest : public ::testing::Test, protected test_support::AppFixture
{
protected:
    // Picked once per test so the settings, the server and the pages all agree on it.
    int port = test_support::free_tcp_port();

    // Writes a settings file holding only remote.port, which the button then listens on.
    void seed_port()
    {
        std::filesystem::create_directories(paths.SCRIPT_DIR);
        put(paths.SETTINGS_FILE, R"({"remote": {"port": )" + std::to_string(port) + "}}");
    }
    QPushButton *button() const { return find<QPushButton>(QStringLiteral("remote")); }
    ui::RemotePanel *panel() const { return find<ui::RemotePanel>(QStringLiteral("remote_panel")); }
    // Reads the settings file afresh on each call, so checks see what is on disk.
    storage::Json stored() const { return storage::parse_json(slurp(paths.SETTINGS_FILE)); }
};

// A page that has been let in.
struct Page
{
    QWebSocket socket;
    std::vector<QJsonObject> heard;

    // Connects and sends the hello with the code once connected, then waits up to 5 seconds for a
    // first reply; each text message is parsed as a JSON object and kept in heard. A timeout is
    // not reported here, so callers check that heard is not empty.
    Page(int port, const QString &code)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            heard.push_back(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QObject::connect(&socket, &QWebSocket::connected, [this, code] {
            socket.sendTextMessage(QStringLiteral(R"({"type":"hello","code":"%1"})").arg(code));
        });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
        (void)QTest::qWaitFor([&] { return !heard.empty(); }, 5000);
    }
    void say(const char *text) { socket.sendTextMessage(QString::fromUtf8(text)); }
};

} // namespace

// With no stored port nothing listens. remote_port turns the server on for one run only, and still
// nothing is written to the settings.
TEST_F(RemoteControlTest, OffUnlessAskedAndTheSettingIsWrittenOnlyOnceTheControlIsUsed)
{
    start();
    EXPECT_EQ(app->remote_server(), nullptr) << "no listening socket";
    EXPECT_FALSE(panel()->isVisible());
    close();
    EXPECT_FALSE(stored().contains("remote"));

    // This run only: on, and still nothing written.
    app.reset();
    remote_port = port;
    start();
    ASSERT_NE(app->remote_server(), nullptr);
    EXPECT_TRUE(app->remote_server()->listening());
    EXPECT_EQ(app->remote_server()->port(), port);
    close();
    EXPECT_FALSE(stored().contains("remote"));
}

TEST_F(RemoteControlTest, TheControlTurnsItOnShowsTheWayInAndTurnsItOffForEveryPage)
{
    seed_port();
    start();
    window()->show();
    QTest::mouseClick(button(), Qt::LeftButton);
    remote::RemoteServer *server = app->remote_server();
    ASSERT_TRUE(server && server->listening()) << said();
    EXPECT_TRUE(button()->isChecked());
    const QString code = server->code();
    // The console line gives the page's address with the code after #.
    const std::string url =
        "Remote: http://127.0.0.1:" + std::to_string(port) + "/#" + code.toStdString() + "\n";
    EXPECT_NE(said().find(url), std::string::npos) << said();
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_FALSE(panel()->image()->pixmap().isNull());
    EXPECT_EQ(panel()->code()->text(), "Code: " + code);
    // Turning it on stores the port, enabled and the bind address 0.0.0.0.
    EXPECT_EQ(stored()["remote"],
        storage::Json::parse(
            R"({"port": )" + std::to_string(port) + R"(, "enabled": true, "bind": "0.0.0.0"})"));

    Page page(port, code);
    ASSERT_FALSE(page.heard.empty());
    EXPECT_EQ(page.heard.front().value("type").toString(), "state");
    // Fader 2 moves scale(1): the page counts faders from 1.
    page.say(R"({"type":"move","fader":2,"value":140})");
    EXPECT_TRUE(QTest::qWaitFor([&] { return scale(1)->value() == 140; }, 5000))
        << "the desk's fader follows the page";

    // Turning it off stops listening, hides the panel, drops the connected page and stores enabled
    // as false.
    QTest::mouseClick(button(), Qt::LeftButton);
    EXPECT_FALSE(server->listening());
    EXPECT_FALSE(button()->isChecked());
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return page.socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(stored()["remote"]["enabled"], false);

    // Kept on for the next start.
    QTest::mouseClick(button(), Qt::LeftButton);
    close();
    app.reset();
    start();
    ASSERT_TRUE(app->remote_server() && app->remote_server()->listening());
    EXPECT_NE(app->remote_server()->code(), code) << "a new code for each start";
}

TEST_F(RemoteControlTest, APortInUseIsOneLineAndAVisibleStateAndTheConsoleGoesOn)
{
    seed_port();
    // Holds the port on all addresses so the server cannot bind it.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::Any, quint16(port)));
    start();
    QTest::mouseClick(button(), Qt::LeftButton);
    EXPECT_NE(said().find("Remote: cannot listen on 0.0.0.0:" + std::to_string(port) + ": "),
        std::string::npos)
        << said();
    EXPECT_FALSE(button()->isChecked());
    EXPECT_EQ(button()->text(), "Remote \u26a0");
    EXPECT_FALSE(button()->toolTip().isEmpty());
    EXPECT_FALSE(panel()->isVisible());
    start_stream();
    EXPECT_TRUE(receiver.receive(std::chrono::seconds(2))) << "the stream goes on";
}

TEST_F(RemoteControlTest, APageRestoresASnapshotByNameAndNeverByPath)
{
    remote_port = port;
    std::filesystem::create_directories(paths.POSITIONS_DIR);
    // A stored size far beyond any font reaches the page as the largest one.
    std::string profile = R"([{"name": "Dimmer", "font_size": 1e300, "color": "#102030"})";
    for (int i = 1; i < 16; ++i)
        profile += R"(, {"name": "", "font_size": 12, "color": "#1a1a1a"})";
    put(paths.PROFILE_FILE, profile + "]");
    // 16 values, the first 10 and the last 250, so a restore shows on the first and last faders.
    put(paths.POSITIONS_DIR / "wash.json", "[10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 250]");
    start();
    Page page(port, app->remote_server()->code());
    ASSERT_FALSE(page.heard.empty());
    // Only the file name is offered to the page, never its path.
    EXPECT_EQ(page.heard.front().value("snapshots").toArray(), QJsonArray { "wash.json" });
    const QJsonObject dimmer = page.heard.front().value("faders").toArray()[0].toObject();
    EXPECT_EQ(dimmer.value("name").toString(), "Dimmer");
    EXPECT_EQ(dimmer.value("font").toInt(), 200);
    EXPECT_EQ(dimmer.value("trough").toString(), "#102030");

    // A name that leads out of the positions directory is dropped with a console line, and the
    // valid restore sent after it is still applied.
    page.say(R"({"type":"restore","name":"../settings.json"})");
    page.say(R"({"type":"restore","name":"wash.json"})");
    EXPECT_TRUE(QTest::qWaitFor([&] { return scale(15)->value() == 250; }, 5000));
    EXPECT_EQ(scale(0)->value(), 10);
    EXPECT_NE(said().find("Remote: dropped a message from 127.0.0.1: no such snapshot"),
        std::string::npos)
        << said();
}
