// The messages the simulated network brings during the soak: what each says, who sends
// it, and the simulator's control line that delivers it ("deliver ..."). Each text
// starts with its tag ("R12 ...") so that the program's received file can be matched to
// the plan exactly.
#pragma once

#include <random>
#include <string>

namespace soak {

struct Delivery {
    long tag = 0;
    int kind = 0;
    std::string sender;   // as the network gives it, and as the received file keeps it
    std::string text;     // UTF-8, the whole text as the program should show it
    std::string options;  // the deliver line's words after the fields ("order=2,1 ref16")
    std::string command;  // the control line
};

// How many kinds there are, and each kind's name for the report.
int incomingKinds();
const char* incomingKind(int kind);

// The message tagged `tag`, of that kind, sent at `clock` ("26/12/13,08:15:00+04"); the
// order of a long message's parts and its reference's size are drawn from `random`.
Delivery incoming(long tag, int kind, const std::string& clock, std::mt19937& random);

// The tag at the start of a delivered message's text: "R12 Pumpa" is 12; -1 without one.
long incomingTag(const std::string& text);

}  // namespace soak
