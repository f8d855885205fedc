// The script's side of pcsms --send and --status: it finds the running window of the
// same program, asks, waits for the answer, says it and gives the exit status. Plain
// POSIX: it needs no display and no Qt, so that a cron job can run it.
#pragma once

#include <ostream>
#include <string>

#include "units/executable_info.h"

namespace script {

// Exit statuses: the modem took the message (the board found, for --status), it did
// not, no window runs or its board is not found.
constexpr int statusOk = 0;
constexpr int statusFailed = 1;
constexpr int statusNoWindow = 3;

// Hands the message to the window and waits for its verdict: the references on `out`
// (statusOk), or the note on `err`.
int sendToWindow(const ExecutableInfo& exe, const std::string& number, const std::string& text,
                 std::ostream& out, std::ostream& err);
// The window's state in a few lines on `out`: statusOk when its board is found.
int askStatus(const ExecutableInfo& exe, std::ostream& out, std::ostream& err);

}  // namespace script
