/*
 * Opens the running app's Find… window against a fake Art-Net node on a free UDP port and checks
 * what a search shows. find_receivers clicks the button, takes the window the app opened and waits
 * until its search has ended, so each test reads a finished result. Picking a row only fills the
 * IP entry; the output address and the settings file change only on Apply. Searches run only when
 * asked, and the window's message says why when nobody answers or the port cannot be bound.
 */
#include "app_fixture.h"
#include "fake_art_net_node.h"
#include "file_text.h"
#include "receiver_finder.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using test_support::FakeArtNetNode;

namespace {

class ReceiverFinderTest : public ::testing::Test, protected test_support::AppFixture
{
protected:
    // Throws instead of returning null, so a missing window fails the test at once.
    ui::ReceiverFinder &find_receivers()
    {
        QTest::mouseClick(find<QPushButton>(QStringLiteral("find_receivers")), Qt::LeftButton);
        ui::ReceiverFinder *finder = app->finder();
        if (!finder)
            throw std::logic_error("Find\u2026 opened no window");
        wait_for_search(*finder);
        return *finder;
    }

    // Waits up to 10 seconds while the event loop keeps running, so answers can arrive during the
    // wait.
    static void wait_for_search(const ui::ReceiverFinder &finder)
    {
        if (!QTest::qWaitFor([&] { return !finder.searching(); }, 10000))
            throw std::runtime_error("the search never ended");
    }
};

} // namespace

TEST_F(ReceiverFinderTest, APickedNodeFillsTheEntryAndApplyStillDecides)
{
    // Set before start() so the app searches on this port.
    discovery_port = test_support::free_udp_port();
    // The node replies to each poll with these two names and the list { 0, 1 }, which the finder
    // shows as "0:0:0, 0:0:1".
    const FakeArtNetNode node(discovery_port,
        test_support::poll_reply_bytes("Dimmer rack", "Stage left dimmer rack", { 0, 1 }));
    start();
    const std::string settings_before = test_support::slurp(paths.SETTINGS_FILE);

    ui::ReceiverFinder &finder = find_receivers();
    EXPECT_FALSE(finder.isModal());
    QTreeWidget &list = *finder.list();
    ASSERT_EQ(list.topLevelItemCount(), 1) << finder.message().toStdString();
    const QTreeWidgetItem &row = *list.topLevelItem(0);
    EXPECT_EQ(row.text(0), "127.0.0.1");
    EXPECT_EQ(row.text(1), "Dimmer rack");
    EXPECT_EQ(row.text(2), "Stage left dimmer rack");
    EXPECT_EQ(row.text(3), "0:0:0, 0:0:1");
    EXPECT_EQ(row.text(4), "yes") << "it outputs this console's universe";
    EXPECT_TRUE(finder.message().startsWith("Found 1 receiver. "))
        << finder.message().toStdString();

    // An address typed first shows that Use replaces the entry's text.
    find<QLineEdit>(QStringLiteral("ip_entry"))->setText(QStringLiteral("10.9.9.9"));
    list.setCurrentItem(list.topLevelItem(0));
    QTest::mouseClick(
        finder.findChild<QPushButton *>(QStringLiteral("finder_use")), Qt::LeftButton);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("ip_entry"))->text(), "127.0.0.1");
    EXPECT_EQ(app->output().ip(), "127.0.0.1") << "unchanged until Apply";
    EXPECT_EQ(test_support::slurp(paths.SETTINGS_FILE), settings_before);

    // Nothing polls in the background; only the button does.
    QTest::qWait(200);
    // One poll so far, from opening the window; waiting adds none.
    EXPECT_EQ(node.polls_heard(), 1);
    QTest::mouseClick(
        finder.findChild<QPushButton *>(QStringLiteral("finder_again")), Qt::LeftButton);
    wait_for_search(finder);
    EXPECT_EQ(node.polls_heard(), 2);
    EXPECT_EQ(list.topLevelItemCount(), 1);
}

TEST_F(ReceiverFinderTest, SaysWhyWhenThePortCannotBeHadOrNobodyAnswers)
{
    discovery_port = test_support::free_udp_port();
    start();
    ui::ReceiverFinder &quiet = find_receivers();
    EXPECT_EQ(quiet.message(), "No receiver answered within 0.3 seconds.");
    EXPECT_EQ(quiet.list()->topLevelItemCount(), 0);

    // Held by a program that does not share it.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Bound with no option to share the port, so the finder's own bind fails with "Address already
    // in use".
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(discovery_port));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    // The socket stays open during the search and is closed only after it.
    ui::ReceiverFinder &blocked = find_receivers();
    ::close(fd);
    EXPECT_EQ(blocked.message(),
        QStringLiteral("Cannot listen for answers: UDP port %1 cannot be used on this computer "
                       "(Address already in use).")
            .arg(discovery_port));
}
