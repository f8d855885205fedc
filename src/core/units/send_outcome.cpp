#include "units/send_outcome.h"

bool isErrorResult(const Text& line) {
    return line == u"ERROR" || line.starts_with(u"+CMS ERROR:") || line.starts_with(u"+CME ERROR:");
}

bool isFinalResult(const Text& line) {
    return line == u"OK" || isErrorResult(line);
}

void SendOutcome::prompted() {
    if (stage_ != Stage::Command) return;
    stage_ = Stage::Prompted;
    // An error before the prompt cannot have refused the command the modem then took.
    state_ = State::Waiting;
    failure_.clear();
}

void SendOutcome::bodyWritten() {
    stage_ = Stage::Body;
}

void SendOutcome::see(const Text& line) {
    if (state_ != State::Waiting) return;
    switch (stage_) {
        case Stage::Command:
            // Only a refusal can come before the prompt.
            if (isErrorResult(line)) {
                state_ = State::Failed;
                failure_ = line;
            }
            break;
        case Stage::Prompted:
            break;  // the modem is taking the body: a stray line, not a verdict
        case Stage::Body:
            if (line == u"OK") {
                // With or without its "+CMGS: <mr>" line before it: some modems give none.
                state_ = State::Sent;
            } else if (isErrorResult(line)) {
                state_ = State::Failed;
                failure_ = line;
            }
            break;
    }
}
