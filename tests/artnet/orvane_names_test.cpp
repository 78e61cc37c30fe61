#include "orvane_fixture.h"

#include <future>
#include <string>
#include <thread>

// Host names are looked up on a worker thread. The scripted resolver holds
// every look-up until the test releases it, and since one look-up starts
// only after the previous one's answer is stored, seeing look-up n + 1
// start means answer n is in place: no test here depends on timing.
namespace {

class OrvaneNamesTest : public OrvaneFixture
{
protected:
    void SetUp() override { names.hold(); }

    // Lets the look-up in progress finish and waits until the one the last
    // send asked for has started.
    void finish_lookup()
    {
        names.release();
        names.wait_started(++_started);
    }
    void lookup_started() { names.wait_started(++_started); }

    std::string last_line() const
    {
        const auto found = lines();
        return found.empty() ? std::string() : found.back();
    }

    std::size_t sent() const { return datagrams.datagrams().size(); }
    std::string last_address() const { return datagrams.datagrams().back().address; }

private:
    std::size_t _started = 0;
};

} // namespace

TEST_F(OrvaneNamesTest, EachSendUsesTheLatestCompletedLookUp)
{
    names.answer("node", "127.0.0.5");
    artnet::Orvane &sender = make("node");
    lookup_started();

    sender.send();
    EXPECT_EQ(last_line(), "Send error: node: name not resolved yet");
    EXPECT_EQ(sent(), 0u);

    finish_lookup();
    sender.send();
    ASSERT_EQ(sent(), 1u);
    EXPECT_EQ(last_address(), "127.0.0.5");

    // The hosts entry changes: followed once a look-up has seen it.
    names.answer("node", "127.0.0.6");
    finish_lookup();
    sender.send();
    EXPECT_EQ(last_address(), "127.0.0.6");

    // A DNS server that cannot be reached says nothing about the name: the
    // stream stays on the last address it had.
    names.unavailable("node");
    finish_lookup();
    sender.send();
    EXPECT_EQ(last_address(), "127.0.0.6");
    EXPECT_EQ(sent(), 3u);

    // A name that is gone is followed like any other change.
    names.fail("node", "Name or service not known");
    finish_lookup();
    sender.send();
    EXPECT_EQ(last_line(), "Send error: node: Name or service not known");
    EXPECT_EQ(sent(), 3u);

    names.answer("node", "127.0.0.7");
    finish_lookup();
    sender.send();
    EXPECT_EQ(last_address(), "127.0.0.7");
    EXPECT_EQ(sender.sequence(), 6) << "failed sends use up their numbers";
    EXPECT_EQ(lines().size(), 2u);
}

TEST_F(OrvaneNamesTest, AnUnreachableResolverWithNoAddressYetFailsEachSend)
{
    names.unavailable("node");
    artnet::Orvane &sender = make("node");
    lookup_started();
    sender.send();
    finish_lookup();
    sender.send();
    EXPECT_EQ(last_line(), "Send error: node: Temporary failure in name resolution");
    EXPECT_EQ(sent(), 0u);
}

TEST_F(OrvaneNamesTest, AStuckLookUpKeepsTheLastGoodAddressWithoutWaiting)
{
    names.answer("node", "127.0.0.5");
    artnet::Orvane &sender = make("node");
    lookup_started();
    sender.send();
    finish_lookup();

    // Look-up 2 never answers: every send still goes out at once, and no
    // look-ups pile up behind it.
    for (int i = 0; i < 20; ++i)
        sender.send();
    ASSERT_EQ(sent(), 20u);
    EXPECT_EQ(last_address(), "127.0.0.5");
    EXPECT_EQ(names.hosts().size(), 2u);
    EXPECT_EQ(lines().size(), 1u);

    // Nor does going away wait for it. Should it wait, the release below
    // frees it so the failure is reported instead of hanging the run.
    std::promise<void> gone;
    std::thread owner([&] {
        orvane.reset();
        gone.set_value();
    });
    const bool returned =
        gone.get_future().wait_for(test_support::HANG_LIMIT) == std::future_status::ready;
    names.release();
    owner.join();
    EXPECT_TRUE(returned) << "destroying the sender waited for a stuck look-up";
}

TEST_F(OrvaneNamesTest, ANewNameNeverUsesTheOldNamesAddress)
{
    names.answer("old", "127.0.0.5");
    names.answer("new", "127.0.0.6");
    artnet::Orvane &sender = make("old");
    lookup_started();
    sender.send();
    finish_lookup();
    sender.send();
    ASSERT_EQ(last_address(), "127.0.0.5");

    sender.set_ip("new");
    lookup_started();
    EXPECT_EQ(names.hosts().back(), "new") << "set_ip starts a look-up at once";
    sender.send();
    EXPECT_EQ(last_line(), "Send error: new: name not resolved yet");
    EXPECT_EQ(sent(), 1u);

    // Let both the old name's look-up and the new one answer.
    finish_lookup();
    sender.send();
    EXPECT_EQ(last_address(), "127.0.0.6");
    EXPECT_EQ(sender.status().address, "127.0.0.6");
}

TEST_F(OrvaneNamesTest, ANameTooLongForAHostFailsEverySendWithoutALookUp)
{
    const std::string huge(std::size_t { 10 } << 20, 'a');
    artnet::Orvane &sender = make(huge);
    sender.send();
    sender.send();
    const std::string expected = "Send error: " + std::string(64, 'a') + "...: name too long";
    EXPECT_EQ(lines(), (std::vector<std::string> { expected, expected }));
    EXPECT_EQ(sender.status().name, std::string(64, 'a') + "...");
    EXPECT_EQ(sender.ip(), huge);

    // 254 characters is one too many; 253 is a name to look up.
    sender.set_ip(std::string(254, 'b'));
    sender.send();
    EXPECT_TRUE(names.hosts().empty());
    sender.set_ip(std::string(253, 'b'));
    lookup_started();
    EXPECT_EQ(names.hosts(), std::vector<std::string> { std::string(253, 'b') });
}
