#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "delivery.h"
#include "modem.h"

namespace modem_sim {

// One line of the control channel: an event to make happen while the simulator runs.
struct ControlCommand {
    enum class Kind {
        kRestart,   // "restart", "restart quectel", "restart quiet"
        kUnplug,    // "unplug MS": the device goes, and comes back MS later
        kNotReady,  // "not-ready MS"
        kSay,       // "say TEXT": TEXT as an unsolicited line
        kDeliver,   // "deliver \"sender\",\"text\" ...": the network brings a message
        kRelease,   // "release": the parts a delivery held back come now
        kNetwork,   // "signal N", "network STATE", "operator NAME"
        kSimPuk,    // "sim puk": the SIM asks for its PUK
        kReport,    // "report OUTCOME": the status reports of messages sent from now on
    };
    Kind kind = Kind::kRestart;
    Modem::RestartForm form = Modem::RestartForm::kSim800;
    Modem::Millis length{0};   // unplug, not-ready
    std::string text;          // say
    Delivery delivery;         // deliver
    NetworkChange network;     // signal, network, operator
    std::vector<int> reports;  // report: the statuses, in order; none for "report none"
};

struct ParsedControl {
    std::optional<ControlCommand> command;
    std::string error;  // set when command is empty
};

inline constexpr int kMaxControlMs = 600'000;

// Reads one line (without its line feed; a CR at the end and spaces around are ignored). An
// empty line gives neither a command nor an error.
ParsedControl parse_control(std::string_view line);

}  // namespace modem_sim
