// QtEventLoop: pauses sleep instead of spinning, timers keep their count, pending
// events run, quit ends the main loop.
#include "qt_event_loop.h"

#include <gtest/gtest.h>
#include <time.h>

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

TEST(QtEventLoop, ClockIsSteady) {
    QtEventLoop loop;
    Nanos last = loop.now();
    for (int i = 0; i < 1000; ++i) {
        const Nanos now = loop.now();
        EXPECT_GE(now, last);
        last = now;
    }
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
    EXPECT_FALSE(timer->running());
    timer->start();
    EXPECT_TRUE(timer->running());
    const Nanos giveUp = loop.now() + Millis(2000);
    while (ticks < 3 && loop.now() < giveUp) loop.runPending(giveUp);
    EXPECT_GE(ticks, 3);
    timer->stop();
    EXPECT_FALSE(timer->running());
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
