// The event loop bound to Qt: the application's own loop, precise QTimers and a
// steady QElapsedTimer clock; the system's wall clock.
#pragma once

#include <QElapsedTimer>

#include "base/event_loop.h"

class QtEventLoop : public EventLoop {
public:
    QtEventLoop();

    Nanos now() const override;
    WallMillis wallNow() const override;
    std::unique_ptr<Timer> makeTimer(Millis period, std::function<void()> onTick) override;
    // Runs every event that is pending now; when none is, waits for the next one, but
    // not past the deadline. For tests that drive Qt's events by hand.
    void runPending(Nanos deadline);
    void quit() override;

    // True once quit() was called; the program's start checks it in case the logic
    // asked to end before the main loop ran.
    bool quitRequested() const { return quitRequested_; }

private:
    QElapsedTimer clock_;
    bool quitRequested_ = false;
};
