// Messages from scripts (pcsms --send) and the status they ask for, on the form's side:
// each takes a click's road in its turn and is told its verdict once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/storing_module.h"

namespace {

using Verdict = FormPcSms1::ScriptVerdict;

// One call of the verdict callback: the verdict it gave and the words that came with it.
struct Told {
    Verdict verdict;
    Text words;
};

// Resumes the search one character past each match, so overlapping matches count: "aa" in "aaa"
// gives 2, and a text without `what` gives 0.
std::size_t countOf(const Text& text, const Text& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != Text::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// 89 characters, Cyrillic most: two UCS2 parts.
const Text twoPartCyrillic =
    u"1. Здраво, свете! 2. Здраво, свете! 3. Здраво, свете! 4. Здраво, свете! 5. Здраво, свете!";

// The click's message takes reference 1. The three script messages then take 2, 3 and "4 5", in
// the order they were handed over, and the two-part text reports both of its references in one
// verdict.
TEST(Scripts, MessagesGoInTurnBehindAClickEachToldItsReferences) {
    StoringModule m;
    m.startAndSetUp();
    m["txtTelBroj"].takeUserText(u"\"+381641234567\"");
    m["txtMsg"].takeUserText(u"clicked");
    m["cmdSendMsg"].press();
    std::vector<Told> told;
    auto tell = [&told](Verdict v, const Text& words) { told.push_back({v, words}); };
    // Bare or quoted, the number is the same; the Cyrillic text goes in two parts.
    m.form->sendFromScript(u"+381641234567", u"first", tell);
    m.form->sendFromScript(u"\"+381641234567\"", u"second", tell);
    m.form->sendFromScript(u"+381641234567", twoPartCyrillic, tell);
    // A verdict comes only once the loop runs, so a message that is accepted is never told
    // anything inside sendFromScript.
    EXPECT_TRUE(told.empty()) << "each waits its turn";
    EXPECT_FALSE(m["cmdSendMsg"].usable()) << "a click comes after the waiting messages";
    // Forty seconds is enough for the click and all three queued messages to finish one after the
    // other.
    m.loop.runFor(40s);

    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].verdict, Verdict::Sent);
    EXPECT_EQ(told[0].words, u"2");  // the click's took 1
    EXPECT_EQ(told[1].words, u"3");
    EXPECT_EQ(told[2].verdict, Verdict::Sent);
    EXPECT_EQ(told[2].words, u"4 5");
    std::vector<std::string> sends;
    for (const std::string& c : m.commands)
        if (c.rfind("AT+CMGS=", 0) == 0) sends.push_back(c);
    // The PDUs: 14 octets before the user data, then a 6-octet header and 67 or 22 UCS2
    // characters.
    const std::vector<std::string> expected = {
        "AT+CMGS=\"+381641234567\"", "AT+CMGS=\"+381641234567\"", "AT+CMGS=\"+381641234567\"",
        "AT+CMGS=154", "AT+CMGS=64"};
    // The PDU lengths follow from the existing note: 14 + 6 + 67×2 = 154 and 14 + 6 + 22×2 = 64.
    // The 67 + 22 characters make up the 89 of twoPartCyrillic.
    EXPECT_EQ(sends, expected);
    // Only the two single-part script messages match this line; the clicked message is not logged
    // as coming from the command line.
    EXPECT_EQ(countOf(m.log(), u"A message from the command line to \"+381641234567\" (1 SMS):"),
              2u)
        << show(m.log());
    EXPECT_EQ(countOf(m.log(), u"(2 SMS):"), 1u);
    // Four messages went out in all, and each logs one "SMS Msg send OK!".
    EXPECT_EQ(countOf(m.log(), u"SMS Msg send OK!"), 4u);
    EXPECT_TRUE(m["cmdSendMsg"].usable()) << "the panel is back once none waits";
}

TEST(Scripts, ARefusalIsToldAtOnce) {
    struct Case {
        const char* name;
        Text number, body;
        Verdict verdict;
        Text words;
    };
    const Case cases[] = {
        {"no digits", u"\"+\"", u"x", Verdict::Failed,
         u"SMS not sent: the number holds no digits!"},
        {"ESC in the text", u"+381641234567",
         u"a\x1b"
         u"b",
         Verdict::Failed, u"SMS not sent: the message holds Ctrl-Z or ESC!"},
    };
    StoringModule m;
    m.startAndSetUp();
    // Each refusal gives its verdict inside the call, before the loop runs, and writes the same
    // words to the log.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Told> told;
        m.form->sendFromScript(c.number, c.body, [&](Verdict v, const Text& w) {
            told.push_back({v, w});
        });
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].verdict, c.verdict);
        EXPECT_EQ(told[0].words, c.words);
        EXPECT_NE(m.log().find(c.words), Text::npos) << "said in the log too";
    }
    // A refused message never enters the queue, so the panel stays usable.
    EXPECT_TRUE(m["cmdSendMsg"].usable());
}

TEST(Scripts, NoBoardAndAFullQueueAreRefused) {
    StoringModule m;
    std::vector<Told> told;
    auto tell = [&told](Verdict v, const Text& words) { told.push_back({v, words}); };
    m.start();  // searching: not found yet
    // While the board is still unfound, NoBoard comes back at once, and the status names the port
    // being searched.
    m.form->sendFromScript(u"+381641234567", u"x", tell);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].verdict, Verdict::NoBoard);
    EXPECT_EQ(m.form->scriptStatus(), u"Board: not found yet (COM 1)\n");
    m.loop.runFor(6s);
    ASSERT_TRUE(m.form->session().found());
    told.clear();
    // One on its way and 100 waiting; the next is refused.
    for (int i = 0; i < 102; ++i) m.form->sendFromScript(u"+381641234567", u"m" + decimal(i), tell);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].verdict, Verdict::Failed);
    EXPECT_EQ(told[0].words,
              u"SMS not sent: 100 messages from the command line wait already; try again later.");
    EXPECT_NE(m.form->scriptStatus().find(u"Messages from the command line waiting: 100\n"),
              Text::npos);
}

TEST(Scripts, StatusSaysTheBoardTheModemAndTheNetwork) {
    StoringModule m;
    m.startAndSetUp();
    // The modem and network lines appear only after the board's health has been asked, which five
    // seconds of running allows.
    m.loop.runFor(5s);  // the health asked
    EXPECT_EQ(m.form->scriptStatus(),
              u"Board: found, answered OK (COM 1)\nModem: ready for SMS\n"
              u"Network: Signal -73 dBm (good) · Telenor SRB · home network\n");
}

}  // namespace
