// How a script's pcsms (--send, --status) speaks to the running window of the same
// program: one request line, one answer line, over a local socket that only the same
// user can open, named after the executable's full path so that two copies never cross.
//
// A line is UTF-8, at most maxLine bytes with its LF, fields separated by TAB; within a
// field a backslash, TAB, CR and LF are written \\, \t, \r and \n, any other control
// character \xHH.
//   request:  "pcsms-script 1" TAB "send" TAB number TAB text      LF
//             "pcsms-script 1" TAB "status"                         LF
//   answer:   "sent" TAB references ("7", "7 8")                    LF
//             "failed" TAB note | "noboard" TAB note | "refused" TAB why  LF
//             "status" TAB ("found" | "notfound") TAB lines         LF
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "units/executable_info.h"

namespace script {

constexpr std::size_t maxLine = 64 * 1024;
inline const std::string greeting = "pcsms-script 1";

// The fields joined into one line, LF ended.
std::string line(const std::vector<std::string>& fields);
// The fields of a line (its LF taken off), or nothing when it is not one: a bad escape,
// not UTF-8, a control character other than TAB in it.
std::optional<std::vector<std::string>> fields(const std::string& line);

struct Request {
    enum class Kind { send, status } kind = Kind::status;
    std::string number, text;
};
// A request line read, or why it is refused.
struct ReadRequest {
    std::optional<Request> request;
    std::string error;
};
ReadRequest readRequest(const std::string& line);

// Where this program's window listens: the first of $XDG_RUNTIME_DIR, /run/user/<uid>
// and /tmp/pcsms-<uid> that is the user's own folder and that nobody else may enter
// (the last made 0700 when missing), so that a cron job, which has no XDG_RUNTIME_DIR,
// finds the window of the desktop's session. Empty, with the reason, when none is.
struct SocketPlace {
    std::string path;
    std::string error;
};
SocketPlace listenPlace(const ExecutableInfo& exe);
// The places a script looks for the window, in that order: each safe folder's socket.
std::vector<std::string> socketPlaces(const ExecutableInfo& exe);

}  // namespace script
