// The registry of what the modem says unasked. A part of the session claims the codes it
// handles ("+CMTI:", the start-up lines, ...); a line that nobody asked for goes to each
// part that claimed it, after it was shown and logged. What no part claims is only shown
// and logged. A part may also take the line after the one it was handed (a "+CMT:" header
// in text mode carries the message on the next line).
#pragma once

#include <functional>
#include <vector>

#include "channel/modem_line.h"

class UnsolicitedCodes {
public:
    using Handler = std::function<void(const ModemLine& line)>;

    // Lines that start with `prefix`.
    void claim(Text prefix, Handler handler);
    // Every start-up line (RDY, SMS Ready, ...): the modem started afresh.
    void claimRestarts(Handler handler);
    // The next line that nobody asked for goes to `handler` alone, whatever it says.
    void takeNextLine(Handler handler);

    // Hands an unasked line to whoever claimed it; false when nobody did.
    bool dispatch(const ModemLine& line);

private:
    struct Claim {
        Text prefix;
        bool restarts = false;
        Handler handler;
    };
    std::vector<Claim> claims_;
    Handler nextLine_;
};
