// The soak's day: what happens when, drawn once from a seed so that a run can be
// repeated. Chatter from the board about every second, a message every 20 s or so, a
// message from the network about every minute, a stored message read now and then, the
// settings saved again, all stored messages deleted, the USB adapter pulled and plugged
// back, the modem restarting, the network lost now and then (at times a link that flaps),
// the network told what to report of the messages sent, and quiet stretches in which
// nothing is done and the program's idle CPU is read.
#pragma once

#include <string>
#include <vector>

#include "soak_incoming.h"

namespace soak {

enum class Act {
    Say,         // the board says a line: arg is the control command ("say ...")
    Send,        // the user sends the next message in turn, or a plain one: arg "plain"
    Read,        // the user presses Read msg<arg>
    Settings,    // the user presses Set, then SAVE-CLOSE
    DeleteAll,   // the user presses Delete ALL msgs
    Deliver,     // the network brings a message: arg is the control command ("deliver ...")
    Unplug,      // the adapter goes: arg is the control command ("unplug 3000")
    Restart,     // the modem restarts: arg is the control command ("restart quiet")
    QuietStart,  // a quiet stretch begins: nothing else happens until QuietEnd
    QuietEnd,
    Network,     // the network goes or comes back: arg "network lost" or "network back"
    Report,      // what the network reports of the messages sent from now: "report failed"
};

struct Step {
    double at;  // seconds from the start
    Act act;
    std::string arg;
    int delivery = -1;  // a Deliver step's message in Day::deliveries
};

struct Day {
    std::vector<Step> steps;  // in time order
    std::vector<Delivery> deliveries;
};

// The day `seconds` long.
Day planDay(double seconds, unsigned seed);

// How long a quiet stretch lasts, and how long before it the user and the hardware
// stop (a message needs a few seconds to go).
constexpr double quietSeconds = 5;
constexpr double quietMargin = 6;

}  // namespace soak
