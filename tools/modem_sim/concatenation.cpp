/*
 * Reads and writes the concatenation element of an SMS user data header, cuts a text into the
 * parts a long message travels in, and joins received parts back into one text. read_header walks
 * the header element by element and keeps the last valid concatenation element it meets, and
 * concatenation_header writes the element that read_header reads. split_into_parts measures each
 * piece in its alphabet's unit (septets, UTF-16 units or hex digits) and cuts the pieces with
 * split_pieces. PartJoiner keeps a bounded deque of messages, each with one slot per part, and
 * returns the joined text once every slot is filled.
 */
#include "concatenation.h"

#include <algorithm>

#include "charset.h"

namespace modem_sim {

namespace {

// Both elements carry the same data, a reference, then count and number, so their data lengths are
// 3 and 4.
constexpr unsigned char kConcatenation8 = 0x00;   // 8-bit reference, count, number
constexpr unsigned char kConcatenation16 = 0x08;  // 16-bit reference, count, number

// What one SMS holds alone, and beside a 6-octet concatenation header.
constexpr std::size_t kSingleSeptets = 160, kPartSeptets = 153;
// Each part limit is its single limit less the header: 160-153 = 7 septets (49 bits for the 48
// header bits), 70-67 = 3 UTF-16 units, 140-134 = 6 octets.
constexpr std::size_t kSingleUnits = 70, kPartUnits = 67;  // UTF-16 code units
constexpr std::size_t kSingleOctets = 140, kPartOctets = 134;

// Splits a sequence of pieces (characters, octets) of the given sizes into runs of at most
// `limit`, or keeps it whole when it all fits `single`.
template <typename Piece, typename Size>
std::vector<std::vector<Piece>> split_pieces(const std::vector<Piece>& pieces, Size size,
                                             std::size_t single, std::size_t limit) {
    // The part limit applies only once splitting is needed: 158 septets stay one part although
    // that is over 153. An empty input has a total of 0 and comes back as one empty part.
    std::size_t total = 0;
    for (const Piece& p : pieces) total += size(p);
    if (total <= single) return {pieces};
    // Greedy cut: a piece that would push the current run past `limit` starts a new run, so no
    // piece is ever divided; 161 one-septet characters give runs of 153 and 8.
    std::vector<std::vector<Piece>> parts(1);
    std::size_t used = 0;
    for (const Piece& p : pieces) {
        if (used + size(p) > limit) {
            parts.emplace_back();
            used = 0;
        }
        parts.back().push_back(p);
        used += size(p);
    }
    return parts;
}

}  // namespace

// Walks the header as IEI, length, data triples. Other elements are skipped by their length, and a
// later valid concatenation element replaces an earlier one in out.part. An empty header gives no
// part and no error.
HeaderReading read_header(std::string_view header) {
    HeaderReading out;
    std::size_t pos = 0;
    while (pos < header.size()) {
        // Both the IEI and the length octet must be present, so a lone trailing octet is an error.
        if (pos + 2 > header.size()) return {std::nullopt, "user data header element cut short"};
        const auto iei = static_cast<unsigned char>(header[pos]);
        const std::size_t length = static_cast<unsigned char>(header[pos + 1]);
        if (pos + 2 + length > header.size()) {
            return {std::nullopt, "user data header element runs past the header"};
        }
        const std::string_view data = header.substr(pos + 2, length);
        // pos moves past the element before its IEI is looked at, so the continue below skips any
        // other element whole.
        pos += 2 + length;
        if (iei != kConcatenation8 && iei != kConcatenation16) continue;
        const std::size_t wanted = iei == kConcatenation8 ? 3 : 4;
        if (length != wanted) return {std::nullopt, "concatenation element of a wrong length"};
        auto octet = [&data](std::size_t i) { return static_cast<unsigned char>(data[i]); };
        Concatenation part;
        // A 16-bit reference is big-endian: octets 0x12 0x34 give 0x1234 = 4660. Count and number
        // are the last two data octets in both forms.
        part.reference = wanted == 3 ? octet(0) : octet(0) << 8 | octet(1);
        part.count = octet(wanted - 2);
        part.number = octet(wanted - 1);
        // Parts are numbered 1 to count, so a zero count, a zero number, or part 3 of 2 is
        // refused.
        if (part.count == 0 || part.number == 0 || part.number > part.count) {
            return {std::nullopt, "concatenation element names part " +
                                      std::to_string(part.number) + " of " +
                                      std::to_string(part.count)};
        }
        out.part = part;
    }
    return out;
}

// Writes IEI, data length, then the data. The 8-bit form keeps only the low octet of the
// reference, so 300 is written as 44; count and number are each written as a single octet.
std::string concatenation_header(const Concatenation& part, bool reference16) {
    if (reference16) {
        return {static_cast<char>(kConcatenation16),
                4,
                static_cast<char>(part.reference >> 8 & 0xFF),
                static_cast<char>(part.reference & 0xFF),
                static_cast<char>(part.count),
                static_cast<char>(part.number)};
    }
    return {static_cast<char>(kConcatenation8), 3, static_cast<char>(part.reference & 0xFF),
            static_cast<char>(part.count), static_cast<char>(part.number)};
}

// 8-bit text is hex digits, one digit per piece against doubled octet limits: 280 digits (140
// octets) stay whole, and longer text is cut every 268 digits, an even count that never splits an
// octet.
std::vector<std::string> split_into_parts(std::string_view text, Alphabet alphabet) {
    std::vector<std::string> out;
    if (alphabet == Alphabet::kEightBit) {
        const std::vector<char> octets(text.begin(), text.end());  // hex digits, two an octet
        auto digits = [](char) { return std::size_t{1}; };
        for (const auto& part : split_pieces(octets, digits, 2 * kSingleOctets, 2 * kPartOctets)) {
            out.emplace_back(part.begin(), part.end());
        }
        return out;
    }
    const std::u32string chars = utf8_decode(text);
    const std::vector<char32_t> pieces(chars.begin(), chars.end());
    // Septets for GSM 7-bit, UTF-16 code units otherwise; a character from U+10000 counts 2 as a
    // surrogate pair, and whole characters are never cut.
    const auto parts =
        alphabet == Alphabet::kGsm7
            ? split_pieces(
                  pieces,
                  [](char32_t c) {
                      // A character's septet count is the length of its own encoding, 2 for an
                      // escaped one, so the escape and its character stay in one part; a character
                      // with no encoding counts 1.
                      const auto septets = gsm7_encode(std::u32string_view(&c, 1));
                      return septets ? septets->size() : std::size_t{1};
                  },
                  kSingleSeptets, kPartSeptets)
            : split_pieces(
                  pieces, [](char32_t c) { return c >= 0x10000 ? std::size_t{2} : std::size_t{1}; },
                  kSingleUnits, kPartUnits);
    // Each run of characters is encoded back to UTF-8 as that part's text.
    for (const auto& part : parts) {
        out.push_back(utf8_encode(std::u32string(part.begin(), part.end())));
    }
    return out;
}

// Finds the message by destination, reference and count of parts, so the same reference with
// another count is a separate message. A new one gets `count` empty slots. part.number is used
// directly as a slot index, so it must lie from 1 to count, as read_header checks.
PartJoiner::Result PartJoiner::add(std::string_view number, const Concatenation& part,
                                   std::string_view text) {
    auto same = [&](const Message& m) {
        return m.number == number && m.reference == part.reference &&
               m.parts.size() == static_cast<std::size_t>(part.count);
    };
    auto it = std::find_if(messages_.begin(), messages_.end(), same);
    if (it == messages_.end()) {
        // The front is the oldest added, dropped whether it is waiting or complete. Completed
        // messages stay in the deque, so a late duplicate of one is still recognised until it is
        // evicted.
        if (messages_.size() == kMaxMessages) messages_.pop_front();
        messages_.push_back({std::string(number), part.reference,
                             std::vector<std::optional<std::string>>(part.count)});
        it = std::prev(messages_.end());
    }
    std::optional<std::string>& slot = it->parts[part.number - 1];
    // A repeat returns kDuplicate before any joining, so a completed message is not reported
    // complete twice.
    if (slot && *slot == text) return {Outcome::kDuplicate, {}};
    if (slot) {  // the reference was used again: a new message begins
        // Clearing every slot restarts the message, with this part as its first arrival.
        it->parts.assign(it->parts.size(), std::nullopt);
    }
    slot = std::string(text);
    std::string whole;
    // The parts are joined in part order, whatever order they arrived in; the first empty slot
    // means the message is still held.
    for (const auto& p : it->parts) {
        if (!p) return {Outcome::kHeld, {}};
        whole += *p;
    }
    return {Outcome::kComplete, std::move(whole)};
}

}  // namespace modem_sim
