// A line from the modem as the session read it: its text, when it began to arrive, what
// it says by itself (its kind, read once from the reply table), and how it stands to the
// command in flight (its role, decided once by the AT channel). The line travels so to whoever shows it
// and whoever owns it; nobody reads it again.
#pragma once

#include "base/text.h"
#include "base/wall_time.h"
#include "channel/reply_table.h"

struct ModemLine {
    enum class Role {
        Unasked,  // nobody asked for it: an unsolicited code, a restart, the board's own line
        Echo,     // the modem's echo of the command, or of a body's line
        Answer,   // a line of the answer to the command in flight
        Result,   // the final result (or the prompt) of the command in flight
    };

    Text text;
    // The wall time its first byte arrived (as the session heard of it).
    WallMillis time = 0;
    LineKind kind = LineKind::Information;
    Role role = Role::Unasked;
    // The echo or answer of a quiet command (the program's own reading): shown on the
    // status line, left out of the log.
    bool quiet = false;
};

inline ModemLine readModemLine(Text text, WallMillis time = 0) {
    ModemLine line;
    line.kind = classifyLine(text);
    line.text = std::move(text);
    line.time = time;
    return line;
}
