// What a line from the modem is, decided in one place and once: the kind travels with
// the line from then on. The modem answers every command with lines of its own and one
// final result; it may also speak unasked (a message arrived, the phone rings), it says
// a few lines as it starts (RDY, SMS Ready, ...), and it prompts for a message body with
// "> " (or ">" alone) without a line end.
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

// True when an unsolicited-looking line is what the command asked for: "+CPIN: READY"
// answers "AT+CPIN?", "+CREG: 0,1" answers "AT+CREG?".
bool answersCommand(const Text& line, const Text& command);

// True for an unsolicited code whose message comes on the next line: "+CMT:" (a message
// delivered without being stored, its text or PDU next), "+CBM:", and a "+CDS: <length>"
// status report in PDU mode (in text mode "+CDS:" is one line).
bool carriesNextLine(const Text& line);

// The number of a "+CMS ERROR: n" or "+CME ERROR: n" line, -1 for any other line (and
// for a module that words its errors).
int errorNumber(const Text& line);
// What a +CMS or +CME error number means (TS 27.005 3.2.5, TS 27.007 9.2), empty when
// it is not one of the common ones.
Text errorMeaning(const Text& line);
