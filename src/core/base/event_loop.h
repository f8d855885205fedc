// The event loop as the window's logic sees it: a steady clock, timers with a
// period, and a way to run pending events until a deadline. Qt provides the real
// one; tests run the same logic on a virtual clock.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

using Nanos = std::chrono::nanoseconds;
using Millis = std::chrono::milliseconds;

class Timer {
public:
    virtual ~Timer() = default;
    // Starting a running timer leaves its count alone: the next tick stays where it was.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool running() const = 0;
};

class EventLoop {
public:
    virtual ~EventLoop() = default;

    // A steady clock with sub-second resolution, from an arbitrary start.
    virtual Nanos now() const = 0;

    // A stopped timer that calls onTick once per period while started.
    virtual std::unique_ptr<Timer> makeTimer(Millis period, std::function<void()> onTick) = 0;

    // Runs every event that is pending now; when none is, waits for the next one, but
    // not past the deadline.
    virtual void runPending(Nanos deadline) = 0;

    // Ends the program as soon as the running handlers have unwound.
    virtual void quit() = 0;
};
