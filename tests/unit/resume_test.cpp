// The device goes away after the board was found (a USB adapter reset, a cable pulled)
// and comes back: the program opens it again on the search's tick and finds the board
// again by itself, keeping the log.
#include <gtest/gtest.h>

#include "support/rig.h"

namespace {

const Text lost = u"COM Port comm-error! 8020";
const Text waiting = u"COM Port comm-error! 8020 - waiting for the device to come back...";
const Text lostNote = u"COM Port comm-error! 8020: the device went away; opening it again every 2 s.";
const Text backNote = u"The board is back: found again.";

struct Away : Rig {
    Away() {
        startAndFind();
        port.receive("\r\n+CMTI: \"SM\",3\r\n");
        loop.runFor(10ms);
        before = log();
    }
    // Pulls the plug; the device's name goes with it until `back`.
    void unplug() {
        port.failOpenWith = comm_error::invalidPort;
        port.unplug();
        loop.runFor(1ms);
    }
    void back() { port.failOpenWith = 0; }
    Text before;
};

TEST(Resume, TheBoardIsFoundAgainWithoutATouchAndTheLogKeepsTheDay) {
    Away rig;
    ASSERT_EQ(rig.before, u"OK\r\n+CMTI: \"SM\",3\r\n");
    rig.unplug();
    EXPECT_EQ(rig.status(), lost);
    EXPECT_EQ(rig.statusColour(), colours::lightRed);
    EXPECT_FALSE(rig.form->session().found());
    EXPECT_FALSE(rig["cmdSendMsg"].usable()) << "the SMS panel waits for the board";
    EXPECT_EQ(rig.log(), rig.before + lostNote + u"\r\n");

    const int opens = rig.port.openCount;
    rig.port.writes.clear();
    rig.loop.runFor(10s);  // five ticks, the device still away
    EXPECT_EQ(rig.status(), waiting);
    EXPECT_EQ(rig.statusColour(), colours::lightRed);
    EXPECT_EQ(rig.port.openCount, opens) << "no open succeeded";
    EXPECT_TRUE(rig.port.writes.empty());
    EXPECT_EQ(rig.log(), rig.before + lostNote + u"\r\n") << "said once, not on every tick";

    rig.back();
    rig.loop.runFor(2s + 20ms);  // the next tick opens, frees a modem left at a prompt, knocks
    EXPECT_EQ(rig.port.openCount, opens + 1);
    ASSERT_TRUE(rig.form->session().found()) << show(rig.status());
    EXPECT_EQ(rig.status(), u"Found: OK");
    rig.loop.runFor(2s);
    EXPECT_EQ(rig.port.written(), "\x1b" "AT\rAT+CMGF=1\r" + arrivalsSetUp + healthAsked);
    EXPECT_TRUE(rig["cmdSendMsg"].usable());
    // The echo of what went out (this modem echoes), the finding line, the note.
    EXPECT_EQ(rig.log(), rig.before + lostNote + u"\r\n\x1b" u"AT\r\nOK\r\n" + backNote +
                             u"\r\nAT+CMGF=1\r\nOK\r\n")
        << "a resume does not start the log afresh";
    EXPECT_FALSE(rig.knocks());
}

// Away while the program searches for it again, back, away again before it answers,
// and back: each loss is a state of its own, the search goes on through all of them.
TEST(Resume, LostAgainBeforeTheBoardAnswers) {
    Away rig;
    rig.unplug();
    rig.back();
    rig.port.board = nullptr;  // opens, but nothing answers yet
    rig.loop.runFor(2s);
    EXPECT_EQ(rig.status(), u"Searching for uC code...");
    rig.unplug();
    EXPECT_EQ(rig.status(), lost);
    rig.back();
    rig.port.board = echoingModem(rig.port);
    rig.loop.runFor(4s);
    EXPECT_TRUE(rig.form->session().found()) << show(rig.status());
    EXPECT_TRUE(rig.log().find(lostNote) != Text::npos &&
                rig.log().find(lostNote) == rig.log().rfind(lostNote))
        << show(rig.log());
}

// Set and SAVE-CLOSE while the device is away: the user's search replaces the resume,
// and the log starts afresh once the board is found, as after any SAVE-CLOSE.
TEST(Resume, SaveCloseStartsTheSearchAfresh) {
    Away rig;
    rig.unplug();
    rig.back();
    rig["cmdSet"].press();
    rig["cmdExit"].press();
    rig.loop.runFor(5s);
    ASSERT_TRUE(rig.form->session().found()) << show(rig.status());
    EXPECT_EQ(rig.log(), u"OK\r\n");
}

}  // namespace
