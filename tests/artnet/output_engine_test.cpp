/*
 * Checks artnet::OutputEngine, which drives an Orvane from its own thread using a ticker the test
 * advances by hand. start takes a first delay and an interval. The first tick starts the stream
 * and sends; each later tick sends the universe as it is then and arms the next tick only after
 * that send returns. blackout sends one silent packet and ends the loop, and destroying the engine
 * sends nothing more.
 */
#include "fake_datagram_sender.h"
#include "fake_name_resolver.h"
#include "manual_ticker.h"
#include "output_engine.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using test_support::HANG_LIMIT;

namespace {

// The engine on its own thread, over the fakes and a clock the test turns.
class OutputEngineTest : public ::testing::Test
{
protected:
    std::ostringstream out;
    artnet::LineLog log { out };
    test_support::FakeDatagramSender datagrams;
    test_support::FakeNameResolver names;
    artnet::Orvane orvane { "127.0.0.1", artnet::ARTNET_PORT, datagrams.sender(), names.resolver(),
        log };
    test_support::ManualTicker clock;
    std::unique_ptr<artnet::OutputEngine> engine =
        std::make_unique<artnet::OutputEngine>(orvane, clock.ticker());

    // Starts the loop as the program does and runs its first tick.
    void start_streaming()
    {
        // 100 ms is the first delay and 30 ms the interval for every later arming.
        engine->start(100ms, 30ms);
        clock.wait_armed(1);
        clock.tick();
    }

    std::size_t sent() const { return datagrams.datagrams().size(); }
};

bool silent(const std::vector<std::uint8_t> &packet)
{
    return std::all_of(packet.begin() + 18, packet.end(), [](auto b) { return b == 0; });
}

} // namespace

TEST_F(OutputEngineTest, TheFirstTickFollowsTheFirstDelayAndStartsTheStream)
{
    engine->start(100ms, 30ms);
    // wait_armed(n) gives the delay of the nth arming; nothing is sent before the first tick runs.
    EXPECT_EQ(clock.wait_armed(1), 100ms);
    EXPECT_FALSE(orvane.is_sending());
    EXPECT_EQ(datagrams.attempts(), 0u);

    // tick returns the delay armed after that tick, here the 30 ms interval.
    EXPECT_EQ(clock.tick(), 30ms);
    EXPECT_TRUE(orvane.is_sending());
    const auto packets = datagrams.datagrams();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].bytes[12], 0);
}

TEST_F(OutputEngineTest, TheNextTickIsArmedOnlyAfterTheSendReturned)
{
    start_streaming();
    datagrams.hold();
    clock.fire();
    datagrams.wait_until_held();
    // There are two armings so far, the start and the first tick; a third must wait for the held
    // send.
    EXPECT_EQ(clock.delays().size(), 2u) << "re-armed while the send was still running";
    datagrams.release();
    EXPECT_EQ(clock.wait_armed(3), 30ms);
    EXPECT_EQ(sent(), 2u);
}

TEST_F(OutputEngineTest, EachTickSendsTheUniverseAsItIsThen)
{
    start_streaming();
    orvane.set_channel(5, 77);
    clock.tick();
    orvane.set_channel(5, 78);
    clock.tick();
    const auto packets = datagrams.datagrams();
    ASSERT_EQ(packets.size(), 3u);
    // Channel 5 sits at byte 18 + 4 = 22.
    EXPECT_EQ(packets[1].bytes[22], 77);
    EXPECT_EQ(packets[2].bytes[22], 78);
    EXPECT_EQ(packets[2].bytes[12], 2);
}

TEST_F(OutputEngineTest, AStoppedStreamKeepsTickingWithoutSending)
{
    start_streaming();
    orvane.stop_sending();
    EXPECT_EQ(clock.tick(), 30ms);
    EXPECT_EQ(clock.tick(), 30ms);
    EXPECT_EQ(sent(), 1u);
}

TEST_F(OutputEngineTest, ANewIntervalIsUsedFromTheNextArming)
{
    start_streaming();
    engine->set_interval(45ms);
    // set_interval takes effect at the next arming, made when the already-armed tick fires.
    EXPECT_EQ(clock.tick(), 45ms);
    engine->set_interval(1000ms);
    EXPECT_EQ(clock.tick(), 1000ms);
}

TEST_F(OutputEngineTest, BlackoutBeforeTheStreamRunsIsTheFirstPacket)
{
    struct Case
    {
        const char *name;
        bool started;
    };
    for (const Case c : { Case { "never started", false }, Case { "first delay pending", true } }) {
        SCOPED_TRACE(c.name);
        test_support::FakeDatagramSender own;
        artnet::Orvane fresh("127.0.0.1", artnet::ARTNET_PORT, own.sender(), names.resolver(), log);
        test_support::ManualTicker own_clock;
        artnet::OutputEngine fresh_engine(fresh, own_clock.ticker());
        fresh.set_channel(1, 255);
        if (c.started) {
            fresh_engine.start(100ms, 30ms);
            own_clock.wait_armed(1);
        }

        // With no tick run yet, the blackout carries sequence 0 and is sent from a thread other
        // than the caller's.
        EXPECT_TRUE(fresh_engine.blackout(HANG_LIMIT));
        const auto packets = own.datagrams();
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].bytes[12], 0);
        EXPECT_TRUE(silent(packets[0].bytes));
        EXPECT_NE(packets[0].thread, std::this_thread::get_id()) << "sent by the caller";
        // Nothing runs after it, not even a late start.
        fresh_engine.start(1ms, 1ms);
        EXPECT_EQ(own_clock.delays().size(), c.started ? 1u : 0u);
    }
}

TEST_F(OutputEngineTest, BlackoutWhileStreamingIsTheLastPacket)
{
    start_streaming();
    orvane.set_channel(1, 255);
    clock.tick();

    EXPECT_TRUE(engine->blackout(HANG_LIMIT));
    engine.reset();
    const auto packets = datagrams.datagrams();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[1].bytes[18], 255);
    EXPECT_TRUE(silent(packets[2].bytes));
    // The two earlier packets took numbers 0 and 1, so the blackout carries 2.
    EXPECT_EQ(packets[2].bytes[12], 2);
    EXPECT_EQ(packets[2].thread, packets[0].thread) << "sent by the engine's thread";
    EXPECT_NE(packets[0].thread, std::this_thread::get_id());
    EXPECT_EQ(clock.delays().size(), 3u) << "no tick was armed after the blackout";
}

TEST_F(OutputEngineTest, BlackoutGivesUpAtItsDeadlineWhenTheSendHangs)
{
    start_streaming();
    datagrams.hold();
    // 10 ms passes while the send is held, so blackout reports false, yet the silent packet still
    // goes out once it is released.
    EXPECT_FALSE(engine->blackout(10ms));
    datagrams.release();
    datagrams.wait_for(2);
    EXPECT_TRUE(silent(datagrams.datagrams().back().bytes));
}

TEST_F(OutputEngineTest, GoingAwaySendsNothing)
{
    start_streaming();
    engine.reset();
    // The one attempt is the first tick's; destruction adds none.
    EXPECT_EQ(datagrams.attempts(), 1u);
}
