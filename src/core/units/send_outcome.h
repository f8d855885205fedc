// What the modem answered to a message being sent. The modem takes the send command,
// shows its prompt "> ", takes the body up to Ctrl-Z and then answers "+CMGS: <mr>" and
// OK (some modems say only OK), or an error. It is told only of lines that answer no
// command written before the send; from them it keeps the send's own verdict.
#pragma once

#include "base/text.h"

// OK, ERROR, +CMS ERROR: n or +CME ERROR: n: the line that ends the answer to a command.
bool isFinalResult(const Text& line);
// ERROR, +CMS ERROR: n or +CME ERROR: n.
bool isErrorResult(const Text& line);

class SendOutcome {
public:
    enum class State { Waiting, Sent, Failed };

    // The modem showed its prompt: it took the command and now takes the body. Its
    // verdict comes only after the body, so nothing in between is a verdict.
    void prompted();
    // The body and its terminator went out.
    void bodyWritten();
    // A line from the modem that answers no earlier command.
    void see(const Text& line);

    State state() const { return state_; }
    // The modem has shown its prompt: the body may go out.
    bool promptSeen() const { return stage_ != Stage::Command; }
    // The body is out and the modem has not yet given its verdict.
    bool awaitingVerdict() const { return stage_ == Stage::Body && state_ == State::Waiting; }
    // The line that failed the send.
    const Text& failure() const { return failure_; }

private:
    enum class Stage { Command, Prompted, Body };
    Stage stage_ = Stage::Command;
    State state_ = State::Waiting;
    Text failure_;
};
