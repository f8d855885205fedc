// Keeps the modem in SMS text mode ("AT+CMGF=1"). It is set once the board is found,
// tried again every few seconds while the modem is not ready for it (a SIM still
// starting refuses it), and checked ("AT+CMGF?") whenever the modem may have lost it:
// a module that restarts comes back in PDU mode.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/event_loop.h"
#include "channel/at_channel.h"

class TextMode {
public:
    struct Events {
        // The modem refused text mode: it is not ready for SMS yet. `result` is its line.
        std::function<void(const Text& result)> notReady;
        // Text mode was taken after the modem had refused it.
        std::function<void()> ready;
        // A write failed with this number.
        std::function<void(int number)> commError;
    };

    TextMode(AtChannel& channel, EventLoop& loop, Events events);

    // Sets text mode; refused, it is tried again every few seconds until the modem takes it.
    void set();
    // Asks the modem whether it is still in text mode and sets it again if not. `then`
    // learns whether it had to be set again (and was).
    void check(std::function<void(bool restored)> then = nullptr);
    // No more tries (the search starts again, the program ends).
    void stop();
    // The modem refused text mode the last time it was asked.
    bool notReady() const { return notReady_; }

private:
    void setThen(std::function<void(bool taken)> then);

    AtChannel& channel_;
    Events events_;
    std::unique_ptr<Timer> retry_;
    bool notReady_ = false;
    bool asking_ = false;  // a set or check is on its way: another would only repeat it
    std::vector<std::function<void(bool)>> waiting_;  // checks asked for meanwhile
};
