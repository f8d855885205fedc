// The modem's health as its answers tell it: the signal ("+CSQ: <rssi>,<ber>"), the
// registration on the network ("+CREG: [<n>,]<stat>[,...]", and "+CEREG:" on LTE), the
// operator ("+COPS: 0,0,"Telenor SRB"") and the SIM ("+CPIN: READY"), and the words a
// user reads them in.
#pragma once

#include <optional>
#include <vector>

#include "base/text.h"

enum class Registration {
    Unknown,       // not asked yet, or the modem cannot say
    NotSearching,  // 0: not registered, not searching
    Home,          // 1
    Searching,     // 2
    Denied,        // 3
    Roaming,       // 5
};

inline bool registered(Registration r) {
    return r == Registration::Home || r == Registration::Roaming;
}

struct HealthState {
    std::optional<int> signalDbm;  // none: the modem does not know (rssi 99)
    Registration registration = Registration::Unknown;
    Text operatorName;
    Text sim;  // "READY", "SIM PIN", "SIM PUK", "NOT INSERTED", ...; empty: not known
    bool operator==(const HealthState&) const = default;
};

// The signal a "+CSQ: <rssi>,<ber>" answer gives, in dBm (rssi 0 is -113 dBm or less, 31
// is -51 or more), into `dbm`, none for 99 (unknown); false for another line.
bool readSignal(const Text& line, std::optional<int>& dbm);
// The registration state of a "+CREG:"/"+CEREG:"/"+CGREG:" line, answered ("+CREG: 2,1,...",
// `answered`) or unasked ("+CREG: 1,..."); none for another line.
std::optional<Registration> readRegistration(const Text& line, bool answered);
// The operator of "+COPS: 0,0,"Telenor SRB"[,<act>]"; empty for "+COPS: 0" (none).
std::optional<Text> readOperator(const Text& line);
// "READY", "SIM PIN", ... of a "+CPIN: ..." line.
std::optional<Text> readSim(const Text& line);

// "good", "fair", ... for a signal in dBm.
Text signalWords(int dbm);
// The health line: "Signal -71 dBm (good) · Telenor SRB · home network", "Signal unknown ·
// searching for a network", "Registration denied", "SIM asks for its PUK"; empty while
// nothing is known.
Text healthLine(const HealthState& state);
// How it looks at a glance: 2 good, 1 impaired (searching, weak, roaming), 0 bad (denied,
// a SIM that asks for its PIN or PUK or is missing), -1 not known.
int healthLevel(const HealthState& state);
