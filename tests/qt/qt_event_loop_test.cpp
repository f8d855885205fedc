// QtEventLoop: pauses sleep instead of spinning, its clock and timers keep real time,
// timers keep their count, pending events run, quit ends the main loop.
#include "qt_event_loop.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace {

double processCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs the loop the way the logic's pauses do, until the deadline.
void pauseUntil(QtEventLoop& loop, Nanos deadline) {
    while (loop.now() < deadline) loop.runPending(deadline);
}

TEST(QtEventLoop, APauseSleepsRatherThanSpins) {
    QtEventLoop loop;
    const double cpuBefore = processCpuSeconds();
    const Nanos deadline = loop.now() + Millis(1000);
    pauseUntil(loop, deadline);
    const double cpu = processCpuSeconds() - cpuBefore;
    EXPECT_GE(loop.now(), deadline);
    EXPECT_LT(cpu, 0.5) << "CPU seconds used by a one-second pause";
}

// The loop's clock runs in nanoseconds of real time, and a timer's tick never comes before
// its period has passed on it (Qt's coarse timers may fire 5 % early: 100 ms of a 2 s tick).
TEST(QtEventLoop, TimersTickAPeriodApartOnTheLoopsClockNeverEarly) {
    QtEventLoop loop;
    std::vector<Nanos> ticks;
    auto timer = loop.makeTimer(Millis(200), [&] { ticks.push_back(loop.now()); });
    using Real = std::chrono::steady_clock;
    const Real::time_point before = Real::now();
    const Nanos start = loop.now();
    const Real::time_point after = Real::now();
    timer->start();
    const Nanos giveUp = start + Millis(5000);
    while (ticks.size() < 3 && loop.now() < giveUp) loop.runPending(giveUp);
    const Real::time_point beforeEnd = Real::now();
    const Nanos loopElapsed = loop.now() - start;
    const Real::time_point afterEnd = Real::now();
    EXPECT_GE(loopElapsed, beforeEnd - after - Millis(1)) << "the clock runs slow";
    EXPECT_LE(loopElapsed, afterEnd - before + Millis(1)) << "the clock runs fast";
    ASSERT_EQ(ticks.size(), 3u);
    // The k-th tick never before k periods from the start: ticks keep to their grid, so
    // one handled late on a busy machine brings the next one closer, never earlier.
    // (Qt counts its timers in whole milliseconds: a tick may round down by one.)
    for (std::size_t k = 1; k <= ticks.size(); ++k)
        EXPECT_GE(ticks[k - 1] - start, Millis(200 * static_cast<long>(k) - 1)) << "tick " << k << " came early";
}

// startOnce ticks once and stops, whatever count was running; start() after it ticks
// once a period again.
TEST(QtEventLoop, AOneShotReplacesTheCountAndStartIsPeriodicAgain) {
    QtEventLoop loop;
    int ticks = 0;
    auto timer = loop.makeTimer(Millis(50), [&] { ++ticks; });
    timer->start();
    timer->startOnce(Millis(120));
    pauseUntil(loop, loop.now() + Millis(100));
    EXPECT_EQ(ticks, 0) << "the periodic count went on";
    const Nanos patience = loop.now() + Millis(2000);
    while (ticks == 0 && loop.now() < patience) loop.runPending(patience);
    pauseUntil(loop, loop.now() + Millis(200));  // four periods, and no tick more
    EXPECT_EQ(ticks, 1);

    timer->start();
    const Nanos giveUp = loop.now() + Millis(2000);
    while (ticks < 4 && loop.now() < giveUp) loop.runPending(giveUp);
    EXPECT_EQ(ticks, 4);
}

TEST(QtEventLoop, RunsEventsAlreadyPendingEvenPastTheDeadline) {
    QtEventLoop loop;
    bool ran = false;
    QObject context;
    QMetaObject::invokeMethod(
        &context, [&] { ran = true; }, Qt::QueuedConnection);
    loop.runPending(loop.now() - Millis(1));
    EXPECT_TRUE(ran);
}

TEST(QtEventLoop, AWaitEndsWhenAnEventArrives) {
    QtEventLoop loop;
    bool fired = false;
    QObject context;
    QTimer::singleShot(20, &context, [&] { fired = true; });
    const Nanos deadline = loop.now() + Millis(10'000);
    // Each call returns after the next event; the timer's comes long before the deadline.
    for (int i = 0; i < 100 && !fired && loop.now() < deadline; ++i) loop.runPending(deadline);
    EXPECT_TRUE(fired);
    EXPECT_LT(loop.now(), deadline);
}

TEST(QtEventLoop, TimersTickWhileStartedAndStopWhenStopped) {
    QtEventLoop loop;
    int ticks = 0;
    auto timer = loop.makeTimer(Millis(20), [&] { ++ticks; });
    timer->start();
    const Nanos giveUp = loop.now() + Millis(2000);
    while (ticks < 3 && loop.now() < giveUp) loop.runPending(giveUp);
    EXPECT_GE(ticks, 3);
    timer->stop();
    const int stoppedAt = ticks;
    pauseUntil(loop, loop.now() + Millis(100));
    EXPECT_EQ(ticks, stoppedAt);
}

TEST(QtEventLoop, StartingARunningTimerKeepsItsCount) {
    QtEventLoop loop;
    int ticks = 0;
    auto timer = loop.makeTimer(Millis(100), [&] { ++ticks; });
    timer->start();
    // Started again every 10 ms: a restart would push the tick away each time.
    const Nanos giveUp = loop.now() + Millis(2000);
    while (ticks == 0 && loop.now() < giveUp) {
        timer->start();
        pauseUntil(loop, loop.now() + Millis(10));
    }
    EXPECT_GT(ticks, 0);
}

TEST(QtEventLoop, QuitEndsTheMainLoop) {
    QtEventLoop loop;
    EXPECT_FALSE(loop.quitRequested());
    QObject context;
    QTimer::singleShot(0, &context, [&] { loop.quit(); });
    // A stuck loop would hang here; the watchdog fails the test instead.
    bool watchdogFired = false;
    QTimer::singleShot(5000, &context, [&] {
        watchdogFired = true;
        QCoreApplication::exit(1);
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(watchdogFired);
    EXPECT_TRUE(loop.quitRequested());
}

}  // namespace
