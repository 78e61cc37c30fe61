#include "timerfd_ticker.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A short tick comes; a wake ends a wait that would last an hour.
void expect_ticks_and_wakes(artnet::TimerfdTicker &ticker)
{
    ticker.arm(1ms);
    EXPECT_TRUE(ticker.wait());

    ticker.arm(1h);
    bool expired = true;
    std::thread waiter([&] { expired = ticker.wait(); });
    ticker.wake();
    waiter.join();
    EXPECT_FALSE(expired);

    // A wake before the wait counts too.
    ticker.wake();
    EXPECT_FALSE(ticker.wait());
}

} // namespace

TEST(TimerfdTicker, TicksAndWakes)
{
    std::ostringstream out;
    artnet::LineLog log(out);
    artnet::TimerfdTicker ticker(log);
    expect_ticks_and_wakes(ticker);
    EXPECT_EQ(out.str(), "");
}

TEST(TimerfdTicker, WithoutATimerfdItSaysSoOnceAndStillTicks)
{
    {
        // A sanitizer checks each type the slow way once and may need
        // descriptors for it: let that happen while some are left.
        std::ostringstream scratch;
        artnet::LineLog warm_up(scratch);
        artnet::TimerfdTicker ticker(warm_up);
        warm_up.write_line("");
    }

    // Leave exactly one descriptor free: the eventfd takes it and the
    // timerfd is refused.
    const int lowest_free = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest_free) + 1;
    std::ostringstream out;
    artnet::LineLog log(out);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::optional<artnet::TimerfdTicker> ticker;
    ticker.emplace(log);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    const std::string said = out.str();
    EXPECT_EQ(said.rfind("Timer error: timerfd_create: ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    expect_ticks_and_wakes(*ticker);
    EXPECT_EQ(out.str(), said);
}
