// SIGTERM, SIGINT and SIGHUP (a logout, kill, Ctrl-C in the terminal that started the
// program) end the program as a close answered Yes does. The signal handler only
// writes a byte to a socket pair; the main thread reads it through a QSocketNotifier
// and ends the program there, where the port may be written to and closed.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

class EndOnSignals {
public:
    // `end` runs on the main thread, once per signal received.
    explicit EndOnSignals(std::function<void()> end);
    ~EndOnSignals();
    EndOnSignals(const EndOnSignals&) = delete;
    EndOnSignals& operator=(const EndOnSignals&) = delete;

private:
    std::function<void()> end_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
