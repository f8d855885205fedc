#pragma once

#include <istream>
#include <stdexcept>
#include <string_view>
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

// Throws InboxError naming the line of the first problem, such as more messages (a long one a
// slot a part) than `capacity` slots.
std::vector<StoredMessage> read_inbox(std::istream& in,
                                      int capacity = MessageStore::kDefaultCapacity);

// One line's fields, `"sender","text"` and the rest as above, as a received message (REC
// UNREAD), whole. Throws InboxError.
StoredMessage message_from_fields(std::string_view fields);

// The parts a message travels in: the message alone when it fits one SMS, else each part with
// a concatenation element naming `reference` (8-bit, or 16-bit when `reference16`).
std::vector<StoredMessage> message_parts(const StoredMessage& message, int reference,
                                         bool reference16 = false);

}  // namespace modem_sim
