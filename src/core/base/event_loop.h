// The event loop as the window's logic sees it: a steady clock, the wall clock and timers.
// Nothing in the logic runs the loop: every handler returns at once, and what must wait
// is a state with a timer. Qt provides the real loop; tests run the same logic on a virtual clock.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "base/wall_time.h"

using Nanos = std::chrono::nanoseconds;
using Millis = std::chrono::milliseconds;

class Timer {
public:
    virtual ~Timer() = default;
    // Ticks once per period from now on. Starting a running periodic timer leaves its
    // count alone: the next tick stays where it was.
    virtual void start() = 0;
    // Ticks once, `delay` from now, and then stops; replaces any count running.
    virtual void startOnce(Millis delay) = 0;
    virtual void stop() = 0;
};

class EventLoop {
public:
    virtual ~EventLoop() = default;

    // A steady clock with sub-second resolution, from an arbitrary start.
    virtual Nanos now() const = 0;
    // The wall clock (the time people read, which may be set back or forward): for
    // what is shown or kept with a time of day, never for measuring a wait.
    virtual WallMillis wallNow() const = 0;

    // A stopped timer that calls onTick once per period while started. A tick may stop,
    // restart or start the timer again, but must not destroy it.
    virtual std::unique_ptr<Timer> makeTimer(Millis period, std::function<void()> onTick) = 0;
    // A stopped timer that only ever ticks once a start (startOnce); it has no period.
    std::unique_ptr<Timer> makeOneShot(std::function<void()> onTick) {
        return makeTimer(Millis(0), std::move(onTick));
    }

    // Ends the program as soon as the running handlers have returned.
    virtual void quit() = 0;
};
