/*
 * Checks TickTimer as a one-shot timer: a second start before it fires replaces the first, so the
 * callback runs once and no sooner than the later delay, and a callback may re-arm its own timer
 * to chain ticks.
 */
#include "tick_timer.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(TickTimer, FiresOnceAfterTheLatestArming)
{
    int fired = 0;
    qint64 fired_after_ms = -1;
    QElapsedTimer clock;
    QObject owner;
    auto *timer = new TickTimer(
        [&] {
            ++fired;
            fired_after_ms = clock.elapsed();
        },
        &owner);

    clock.start();
    timer->start(5ms);
    timer->start(20ms); // replaces the first arming
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 5000));
    EXPECT_GE(fired_after_ms, 20);
    // Waiting well past the 20 ms deadline shows that no second firing follows.
    QTest::qWait(40);
    EXPECT_EQ(fired, 1) << "one-shot";

    // Re-armed from inside its own callback, as the refresh loop does.
    int chained = 0;
    TickTimer *again = nullptr;
    again = new TickTimer(
        [&] {
            if (++chained < 3)
                again->start(1ms);
        },
        &owner);
    again->start(1ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chained == 3; }, 5000));
}
