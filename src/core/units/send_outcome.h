// What the modem answered to a message being sent, read from the lines that arrive
// after the send command: "+CMGS: n" and then OK is success; ERROR, +CMS ERROR: n or
// +CME ERROR: n is failure.
#pragma once

#include <optional>

#include "base/text.h"

class SendOutcome {
public:
    enum class State { Waiting, Sent, Failed };

    void see(const Text& line);
    State state() const { return state_; }
    // The line that failed the send.
    const Text& failure() const { return failure_; }

private:
    State state_ = State::Waiting;
    bool referenceSeen_ = false;
    Text failure_;
};
