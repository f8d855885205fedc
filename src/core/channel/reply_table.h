// What a line from the modem is, decided in one place. The modem answers every command
// with lines of its own and one final result; it may also speak unasked (a message
// arrived, the phone rings, it has just started), and it prompts for a message body
// with "> " (or ">" alone) without a line end.
#pragma once

#include "base/text.h"

enum class LineKind {
    Ok,           // the command was carried out: OK
    Error,        // the command ended without success: ERROR, +CMS ERROR: n, NO CARRIER, ...
    Prompt,       // the modem waits for a message body
    Restart,      // the modem has just started: whatever it was doing is forgotten
    Unsolicited,  // the modem speaks unasked: +CMTI, RING, +CREG, ...
    Information,  // anything else: part of the answer to the command in flight
};

LineKind classifyLine(const Text& line);

inline bool isFinal(LineKind kind) {
    return kind == LineKind::Ok || kind == LineKind::Error;
}

// True when the line is one a module says as it starts (RDY, +CFUN: 1, +CPIN: READY,
// Call Ready, SMS Ready, +QIND: SMS DONE): it may have lost its settings, text mode too.
bool saysModemStarted(const Text& line);

// True when an unsolicited-looking line is what the command asked for: "+CPIN: READY"
// answers "AT+CPIN?", "+CREG: 0,1" answers "AT+CREG?".
bool answersCommand(const Text& line, const Text& command);
