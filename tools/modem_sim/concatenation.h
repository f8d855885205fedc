#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "message_store.h"

// Long messages: the concatenation element of a user data header, the parts a text too long
// for one SMS is split into, and the parts of a message sent put back together.
namespace modem_sim {

// One part of a long message, as its user data header names it.
struct Concatenation {
    int reference = 0;  // the same in every part of one message
    int count = 0;      // how many parts the message has
    int number = 0;     // this part's, from 1
};

struct HeaderReading {
    std::optional<Concatenation> part;  // empty when the header has no concatenation element
    std::string error;                  // why the header is broken, if it is
};

// Reads a user data header (without its length octet): its elements must fit it, and a
// concatenation element (0x00 with an 8-bit reference, 0x08 with a 16-bit one) must name a
// part from 1 to its count.
HeaderReading read_header(std::string_view header);

// The header of one part: a concatenation element with an 8-bit reference (its low octet), or
// with a 16-bit one.
std::string concatenation_header(const Concatenation& part, bool reference16 = false);

// The texts of the parts a message travels in: the text alone when it fits one SMS (160
// septets, 70 UCS2 characters or 140 octets), else parts of 153 septets, 67 UCS2 characters or
// 134 octets, the room a concatenation header leaves. An escaped GSM character or a surrogate
// pair is never split. 8-bit data is given, and comes back, as hex digits.
std::vector<std::string> split_into_parts(std::string_view text, Alphabet alphabet);

// Puts the parts of long messages sent back together, the way the phone receiving them does.
// A message is known by its destination, reference and count of parts. A part that arrives
// again with the same text is a duplicate and changes nothing; one with another text means
// the reference was used again, and starts the message over.
class PartJoiner {
  public:
    // Messages waiting for parts (or kept to spot duplicates) beyond this are forgotten,
    // oldest first.
    static constexpr std::size_t kMaxMessages = 64;

    enum class Outcome { kHeld, kDuplicate, kComplete };
    struct Result {
        Outcome outcome = Outcome::kHeld;
        std::string whole;  // the joined text, when the part completed its message
    };
    Result add(std::string_view number, const Concatenation& part, std::string_view text);

  private:
    struct Message {
        std::string number;
        int reference = 0;
        std::vector<std::optional<std::string>> parts;
    };
    std::deque<Message> messages_;
};

}  // namespace modem_sim
