// The inbox file: what it accepts and how it points at a broken line.
#include "inbox_file.h"

#include <gtest/gtest.h>

#include <sstream>

namespace modem_sim {
namespace {

// Wraps the text in a string stream so each test can state its file inline; the capacity defaults
// to the store's own, and a smaller one stands for a --capacity limit.
std::vector<StoredMessage> read(const std::string& text,
                                int capacity = MessageStore::kDefaultCapacity) {
    std::istringstream in(text);
    return read_inbox(in, capacity);
}

TEST(InboxFile, ReadsMessages) {
    const auto messages = read(
        "# two messages\n"
        "\n"
        "\"+381641234567\",\"Hello\"\n"
        "  \"Telenor\",\"26/01/02,03:04:05-08\",\"a \\\"b\\\" \\\\ c\\nd, e\"  \r\n");
    // ASSERT rather than EXPECT, so the indexing below never runs past a short vector.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].number, "+381641234567");
    EXPECT_EQ(messages[0].timestamp, kDefaultTimestamp);
    EXPECT_EQ(messages[0].text, "Hello");
    EXPECT_EQ(messages[0].status, MessageStatus::kRecUnread);
    EXPECT_EQ(messages[1].number, "Telenor");
    EXPECT_EQ(messages[1].timestamp, "26/01/02,03:04:05-08");
    EXPECT_EQ(messages[1].text, "a \"b\" \\ c\nd, e");
}

// The fourth field says how a message travels; an empty timestamp is the default one.
TEST(InboxFile, ReadsCodings) {
    // Coding names match whatever their case (UCS2, ucs2). An empty coding leaves the alphabet
    // unset instead of choosing one.
    const auto messages = read(
        "\"+1\",\"26/01/02,03:04:05-08\",\"Hello\",\"UCS2\"\n"
        "\"+1\",\"\",\"c0 ffee\",\"8bit\"\n"
        "\"+1\",\"\",\"Ћао\",\"\"\n"
        "\"+1\",\"\",\"{é}\",\"gsm\"\n");
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].alphabet, Alphabet::kUcs2);
    EXPECT_EQ(messages[0].timestamp, "26/01/02,03:04:05-08");
    EXPECT_EQ(messages[1].alphabet, Alphabet::kEightBit);
    // Eight-bit text loses its spaces and comes back in upper case: "c0 ffee" gives "C0FFEE".
    EXPECT_EQ(messages[1].text, "C0FFEE");
    EXPECT_EQ(messages[1].timestamp, kDefaultTimestamp);
    EXPECT_EQ(messages[2].alphabet, std::nullopt);
    EXPECT_EQ(messages[3].alphabet, Alphabet::kGsm7);
    // Each of these fits in one SMS, so none carries a header.
    for (const auto& m : messages) EXPECT_EQ(m.header, "");
}

// A text longer than one SMS fills a slot a part, each with the concatenation element of one
// reference for the message.
TEST(InboxFile, SplitsLongTexts) {
    // Seventy-one ж is one more than a single UCS2 SMS holds (70). The parts carry 67 characters
    // each, 134 octets beside the 6-octet header. Each ж is two UTF-8 bytes, so substr splits at
    // 67 * 2.
    std::string cyrillic;
    for (int i = 0; i < 71; ++i) cyrillic += "ж";
    // 152 a, then €, then 10 b. € is a GSM extension character that costs two septets, and 152 + 2
    // = 154 is more than the 153 septets a part holds beside its header. So the first part ends
    // after the a's and € opens the second.
    const auto messages = read(
        "\"+1\",\"short\"\n"
        "\"+1\",\"" +
        std::string(152, 'a') + "€" + std::string(10, 'b') + "\"\n" + "\"+2\",\"\",\"" + cyrillic +
        "\",\"ucs2\"\n");
    // Three lines give five messages: one short, then two parts each for the long GSM text and the
    // long UCS2 text.
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0].header, "");
    const struct {
        std::string text;
        std::string header;
        Alphabet alphabet;
    } parts[] = {
        {std::string(152, 'a'), std::string("\x00\x03\x01\x02\x01", 5), Alphabet::kGsm7},
        {"€" + std::string(10, 'b'), std::string("\x00\x03\x01\x02\x02", 5), Alphabet::kGsm7},
        {cyrillic.substr(0, 67 * 2), std::string("\x00\x03\x02\x02\x01", 5), Alphabet::kUcs2},
        {cyrillic.substr(67 * 2), std::string("\x00\x03\x02\x02\x02", 5), Alphabet::kUcs2},
    };
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        SCOPED_TRACE(i);
        // messages[0] is the short one, so the parts start at index 1.
        const StoredMessage& m = messages[i + 1];
        EXPECT_EQ(m.text, parts[i].text);
        EXPECT_EQ(m.header, parts[i].header);
        EXPECT_EQ(m.alphabet, parts[i].alphabet);
        EXPECT_EQ(m.number, i < 2 ? "+1" : "+2");
        EXPECT_EQ(m.status, MessageStatus::kRecUnread);
    }
}

// An empty stream gives no messages and throws nothing.
TEST(InboxFile, EmptyFileHoldsNothing) {
    EXPECT_TRUE(read("").empty());
}

// Each file breaks at one point. The line number counts from 1, including lines that parsed fine,
// as in the second and last cases. The 30 * 153 + 1 x's need 31 parts of at most 153 characters.
TEST(InboxFile, NamesTheBrokenLine) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"+381641234567,Hello", "line 1: expected a quoted field"},
        {"\"1\",\"a\"\n\"1\" \"a\"", "line 2: expected a comma between fields"},
        {"\"1\",\"unclosed", "line 1: missing closing quote"},
        {"\"1\"", "line 1: expected \"number\",\"text\""},
        {"\"1\",\"2\",\"3\",\"4\",\"5\"", "line 1: expected \"number\",\"text\""},
        {"\"1\",\"\",\"a\",\"utf8\"", "line 1: coding \"utf8\" is not gsm, ucs2 or 8bit"},
        {"\"1\",\"\",\"Ж\",\"gsm\"", "line 1: text has characters beyond the GSM 7-bit alphabet"},
        {"\"1\",\"\",\"C0F\",\"8bit\"", "line 1: 8-bit text is not hex digits, two an octet"},
        {"\"1\",\"\",\"hello\",\"8bit\"", "line 1: 8-bit text is not hex digits"},
        {"\"\",\"a\"", "line 1: empty sender"},
        {"\"1\",\"26/12/13\",\"a\"", "line 1: timestamp is not"},
        {"\"1\",\"a\\tb\"", "line 1: unknown escape \\t"},
        {"\"1\",\"" + std::string(30 * 153 + 1, 'x') + "\"",
         "line 1: text needs 31 parts, more than 30 slots"},
        {"\"1\",\"a\"\n\"1\",\"a\",", "line 2: expected a quoted field"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            read(c.text);
            // Reached only when read returns, which means a broken file was accepted.
            ADD_FAILURE() << "accepted";
        } catch (const InboxError& e) {
            // Only the prefix is compared, so an error may add detail after its reason, as the
            // timestamp case does.
            EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error) << e.what();
        }
    }
}

TEST(InboxFile, RefusesMoreMessagesThanTheMemoryHolds) {
    std::string text;
    // Each "\"1\",\"a\"\n" is 8 bytes, so substr(0, n * 8) below takes n whole one-part messages.
    for (int i = 0; i < MessageStore::kDefaultCapacity; ++i) text += "\"1\",\"a\"\n";
    EXPECT_EQ(read(text).size(), static_cast<std::size_t>(MessageStore::kDefaultCapacity));
    EXPECT_THROW(read(text + "\"1\",\"a\"\n"), InboxError);
    // A long text counts a slot a part.
    const std::string two_parts = "\"1\",\"" + std::string(161, 'a') + "\"\n";
    // 2 slots + 28 = 30 is accepted and 2 + 29 = 31 is refused, so these expectations take the
    // default capacity as 30.
    EXPECT_EQ(read(std::string(two_parts) + text.substr(0, 28 * 8)).size(), 30u);
    EXPECT_THROW(read(two_parts + text.substr(0, 29 * 8)), InboxError);
    // A smaller memory (--capacity) holds fewer.
    EXPECT_EQ(read(two_parts + text.substr(0, 8), 3).size(), 3u);
    EXPECT_THROW(read(two_parts + text.substr(0, 16), 3), InboxError);
    EXPECT_THROW(read("\"1\",\"" + std::string(3 * 153 + 1, 'x') + "\"\n", 3), InboxError);
}

}  // namespace
}  // namespace modem_sim
