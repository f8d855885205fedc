// An event loop on a virtual clock: time moves only when the loop waits, so a test of
// a two-second pause runs in microseconds and says exactly when each thing happened.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "base/event_loop.h"

class VirtualLoop : public EventLoop {
public:
    Nanos now() const override { return now_; }
    // The wall clock moves with the virtual clock, from the epoch at its start unless set.
    WallMillis wallNow() const override {
        return wallAtStart_ + std::chrono::duration_cast<Millis>(now_).count();
    }
    // Sets the wall clock to `at` now; it moves on with the virtual clock from there.
    void setWallClock(WallMillis at) {
        wallAtStart_ = at - std::chrono::duration_cast<Millis>(now_).count();
    }
    std::unique_ptr<Timer> makeTimer(Millis period, std::function<void()> onTick) override;
    // Runs every event that is due now; when none is, moves the clock to the next event
    // (and runs it) or to the deadline, whichever comes first.
    void runPending(Nanos deadline);
    void quit() override { quit_ = true; }

    // Runs fn at the given time (an event from the outside: the board, the user).
    void at(Nanos when, std::function<void()> fn);
    void after(Nanos delay, std::function<void()> fn) { at(now_ + delay, std::move(fn)); }
    // Runs events as the main loop would, until the clock reaches the given time.
    void runUntil(Nanos when);
    void runFor(Nanos span) { runUntil(now_ + span); }

    bool quitRequested() const { return quit_; }

private:
    friend class VirtualTimer;
    using Key = std::pair<Nanos, long>;  // due time, then order of posting
    Key post(Nanos when, std::function<void()> fn);
    void cancel(Key key) { queue_.erase(key); }
    // Runs the earliest event if it is due by `limit`, moving the clock to it.
    bool runOne(Nanos limit);

    Nanos now_{0};
    WallMillis wallAtStart_ = 0;
    long sequence_ = 0;
    std::map<Key, std::function<void()>> queue_;
    bool quit_ = false;
};

using namespace std::chrono_literals;
