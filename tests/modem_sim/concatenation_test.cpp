// Long messages: reading the concatenation element, splitting a text into parts, joining the
// parts sent.
#include "concatenation.h"

#include <gtest/gtest.h>

namespace modem_sim {
namespace {

// Builds long test texts from a repeated piece; repeat("AB", 140) is 280 characters.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// 160 septets fit one message, but 161 leave room for only 153 per part, hence 153 + 8. UCS2 drops
// from 70 to 67 characters per part, and 8-bit data from 140 to 134 octets, with each "AB" pair
// counting as one octet.
TEST(SplitIntoParts, AtTheRoomAPartHas) {
    const struct {
        const char* name;
        std::string text;
        Alphabet alphabet;
        std::vector<std::string> parts;
    } cases[] = {
        {"160 septets fit one SMS", repeat("a", 160), Alphabet::kGsm7, {repeat("a", 160)}},
        {"161 septets take two parts of up to 153",
         repeat("a", 161),
         Alphabet::kGsm7,
         {repeat("a", 153), repeat("a", 8)}},
        {"an escaped character is not split",
         repeat("a", 152) + "€" + repeat("b", 10),
         Alphabet::kGsm7,
         {repeat("a", 152), "€" + repeat("b", 10)}},
        {"70 UCS2 characters fit one SMS", repeat("ж", 70), Alphabet::kUcs2, {repeat("ж", 70)}},
        {"71 take two parts of up to 67",
         repeat("ж", 71),
         Alphabet::kUcs2,
         {repeat("ж", 67), repeat("ж", 4)}},
        {"a surrogate pair is not split",
         repeat("ж", 66) + "😀" + repeat("ж", 10),
         Alphabet::kUcs2,
         {repeat("ж", 66), "😀" + repeat("ж", 10)}},
        {"140 octets of data fit one SMS",
         repeat("AB", 140),
         Alphabet::kEightBit,
         {repeat("AB", 140)}},
        {"141 take two parts of up to 134",
         repeat("AB", 141),
         Alphabet::kEightBit,
         {repeat("AB", 134), repeat("AB", 7)}},
        {"an empty text is one empty message", "", Alphabet::kGsm7, {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_into_parts(c.text, c.alphabet), c.parts) << c.name;
    }
}

TEST(ReadHeader, FindsTheConcatenationElement) {
    const struct {
        const char* name;
        std::string header;
        std::optional<int> reference;  // empty for no element
    } cases[] = {
        {"none", "", std::nullopt},
        {"another element only", std::string("\x05\x04\x00\x0a\x00\x00", 6), std::nullopt},
        {"8-bit reference", std::string("\x00\x03\xd7\x02\x01", 5), 0xD7},
        {"16-bit reference after another element",
         std::string("\x05\x04\x00\x0a\x00\x00\x08\x04\x14\xe0\x02\x01", 12), 0x14E0},
    };
    // Every header carrying the element must read as count 2 and number 1, so only the reference
    // differs between cases. A header without one must give no part and still no error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HeaderReading reading = read_header(c.header);
        EXPECT_EQ(reading.error, "");
        ASSERT_EQ(reading.part.has_value(), c.reference.has_value());
        if (!c.reference) continue;
        EXPECT_EQ(reading.part->reference, *c.reference);
        EXPECT_EQ(reading.part->count, 2);
        EXPECT_EQ(reading.part->number, 1);
    }
    // Reference 7, count 3 and number 2 must be written as exactly these five bytes, compared byte
    // for byte.
    EXPECT_EQ(concatenation_header({7, 3, 2}), std::string("\x00\x03\x07\x03\x02", 5));
}

// Parts in any order make one message; a part again with the same text is a duplicate, with
// another text the start of a new message under a reference used again. The destination and
// count tell messages with the same reference apart.
TEST(PartJoiner, JoinsOnceAndSpotsDuplicates) {
    using Outcome = PartJoiner::Outcome;
    // One joiner serves all the steps, so each outcome depends on the parts held before it.
    PartJoiner joiner;
    const struct {
        const char* number;
        Concatenation part;
        const char* text;
        Outcome outcome;
        const char* whole;
    } steps[] = {
        {"+1", {5, 3, 2}, "b", Outcome::kHeld, ""},
        {"+2", {5, 3, 1}, "x", Outcome::kHeld, ""},  // another destination
        {"+1", {5, 2, 1}, "y", Outcome::kHeld, ""},  // another count
        {"+1", {5, 3, 1}, "a", Outcome::kHeld, ""},
        {"+1", {5, 3, 1}, "a", Outcome::kDuplicate, ""},
        {"+1", {5, 3, 3}, "c", Outcome::kComplete, "abc"},
        {"+1", {5, 3, 3}, "c", Outcome::kDuplicate, ""},
        {"+1", {5, 3, 1}, "new", Outcome::kHeld, ""},
        {"+1", {5, 3, 2}, "er", Outcome::kHeld, ""},
        {"+1", {5, 3, 3}, "!", Outcome::kComplete, "newer!"},
        {"+1", {6, 1, 1}, "one", Outcome::kComplete, "one"},
    };
    // "b" waits as part 2. "x" and "y" share reference 5 but differ in destination or count, so
    // they open other messages. "c" completes "abc". Resending "a" or "c" with the same text is a
    // duplicate, even after completion, while "new" under reference 5 starts over and joins into
    // "newer!". A count of 1 completes at once.
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.number) + " " + s.text);
        const auto result = joiner.add(s.number, s.part, s.text);
        EXPECT_EQ(result.outcome, s.outcome);
        EXPECT_EQ(result.whole, s.whole);
    }
}

}  // namespace
}  // namespace modem_sim
