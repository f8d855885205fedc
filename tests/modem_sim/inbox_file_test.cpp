// The inbox file: what it accepts and how it points at a broken line.
#include "inbox_file.h"

#include <gtest/gtest.h>

#include <sstream>

namespace modem_sim {
namespace {

std::vector<StoredMessage> read(const std::string& text) {
    std::istringstream in(text);
    return read_inbox(in);
}

TEST(InboxFile, ReadsMessages) {
    const auto messages = read(
        "# two messages\n"
        "\n"
        "\"+381641234567\",\"Hello\"\n"
        "  \"Telenor\",\"26/01/02,03:04:05-08\",\"a \\\"b\\\" \\\\ c\\nd, e\"  \r\n");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].number, "+381641234567");
    EXPECT_EQ(messages[0].timestamp, kDefaultTimestamp);
    EXPECT_EQ(messages[0].text, "Hello");
    EXPECT_EQ(messages[0].status, MessageStatus::kRecUnread);
    EXPECT_EQ(messages[1].number, "Telenor");
    EXPECT_EQ(messages[1].timestamp, "26/01/02,03:04:05-08");
    EXPECT_EQ(messages[1].text, "a \"b\" \\ c\nd, e");
}

TEST(InboxFile, EmptyFileHoldsNothing) {
    EXPECT_TRUE(read("").empty());
}

TEST(InboxFile, NamesTheBrokenLine) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"+381641234567,Hello", "line 1: expected a quoted field"},
        {"\"1\",\"a\"\n\"1\" \"a\"", "line 2: expected a comma between fields"},
        {"\"1\",\"unclosed", "line 1: missing closing quote"},
        {"\"1\"", "line 1: expected \"number\",\"text\""},
        {"\"1\",\"2\",\"3\",\"4\"", "line 1: expected \"number\",\"text\""},
        {"\"\",\"a\"", "line 1: empty sender"},
        {"\"1\",\"26/12/13\",\"a\"", "line 1: timestamp is not"},
        {"\"1\",\"a\\tb\"", "line 1: unknown escape \\t"},
        {"\"1\",\"" + std::string(161, 'x') + "\"", "line 1: text does not fit one SMS"},
        {"\"1\",\"a\"\n\"1\",\"a\",", "line 2: expected a quoted field"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            read(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const InboxError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error) << e.what();
        }
    }
}

TEST(InboxFile, RefusesMoreMessagesThanTheMemoryHolds) {
    std::string text;
    for (int i = 0; i < MessageStore::kCapacity; ++i) text += "\"1\",\"a\"\n";
    EXPECT_EQ(read(text).size(), static_cast<std::size_t>(MessageStore::kCapacity));
    EXPECT_THROW(read(text + "\"1\",\"a\"\n"), InboxError);
}

}  // namespace
}  // namespace modem_sim
