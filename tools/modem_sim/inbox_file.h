#pragma once

#include <istream>
#include <stdexcept>
#include <vector>

#include "message_store.h"

// Messages the modem holds at start, read from a text file. One message a line:
//   "+381641234567","Hello"
//   "+381641234567","26/12/13,10:00:00+04","Hello"
//   "+381641234567","","Hello","ucs2"
// The fourth field says how the message travels: "gsm", "ucs2" or "8bit" (the text then hex
// digits); left out or empty, GSM 7-bit when the text allows and UCS2 otherwise. An empty
// timestamp is the default one. A text longer than one SMS becomes the parts of a long
// message, one slot each. Inside quotes \" is a quote, \\ a backslash and \n a line break.
// Blank lines and lines starting with # are skipped.
namespace modem_sim {

inline constexpr const char* kDefaultTimestamp = "26/12/13,10:00:00+04";

struct InboxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws InboxError naming the line of the first problem.
std::vector<StoredMessage> read_inbox(std::istream& in);

}  // namespace modem_sim
