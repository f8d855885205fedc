// Knocking on the port until the board answers.
#include <gtest/gtest.h>

#include "support/rig.h"

namespace {

std::vector<Nanos> timesOf(const FakePort& port, const std::string& bytes) {
    std::vector<Nanos> at;
    for (const auto& w : port.writes)
        if (w.bytes == bytes) at.push_back(w.at);
    return at;
}

TEST(Search, KnocksEveryTwoSecondsWithAT) {
    Rig rig;
    rig.port.rThreshold = 0;  // so that the knock is seen to set them
    rig.start();
    rig.loop.runFor(6500ms);
    EXPECT_EQ(timesOf(rig.port, "AT\r"), (std::vector<Nanos>{2000ms, 4000ms, 6000ms}));
    EXPECT_EQ(rig.port.written(), "\x1b" "AT\rAT\rAT\r");  // ESC as it opens, then A, T, 13
    EXPECT_EQ(rig.port.openCount, 1);              // opened once, then reused
    // Every knock applies the port's setup again.
    EXPECT_EQ(rig.port.settings, (PortSettings{9600, 'N', 8, 1}));
    EXPECT_EQ(rig.port.handshaking, 0);
    EXPECT_FALSE(rig.port.dtr);
    EXPECT_FALSE(rig.port.rts);
    EXPECT_EQ(rig.port.rThreshold, 1);
}

TEST(Search, SilentBoardShowsNoResponse) {
    Rig rig;
    rig.start();
    rig.loop.runFor(2001ms);
    EXPECT_EQ(rig.status(), u"Searching for uC code...");
    EXPECT_EQ(rig.statusColour(), colours::lightYellow);
    // The watchdog started at 2000 ms is not pushed back by the knock at 4000 ms.
    rig.loop.runUntil(4999ms);
    EXPECT_EQ(rig.status(), u"Searching for uC code...");
    rig.loop.runUntil(5000ms);
    EXPECT_EQ(rig.status(), u"No response!");
    EXPECT_EQ(rig.statusColour(), colours::lightRed);
    rig.loop.runUntil(6000ms);
    EXPECT_EQ(rig.status(), u"Searching for uC code...");  // the next knock
    rig.loop.runUntil(9000ms);
    EXPECT_EQ(rig.status(), u"No response!");
}

TEST(Search, PortFailuresAreShownAndRetried) {
    struct Case {
        int number;
        const char16_t* status;
    };
    const Case cases[] = {{8002, u"Invalid Port Number!"},
                          {8005, u"Port already open!"},
                          {8010, u"COM Port comm-error! 8010"}};
    for (const Case& c : cases) {
        Rig rig;
        rig.port.failOpenWith = c.number;
        rig.start();
        rig.loop.runFor(2001ms);
        EXPECT_EQ(rig.status(), c.status);
        EXPECT_EQ(rig.statusColour(), colours::lightRed);
        EXPECT_TRUE(rig.port.writes.empty());
        // Next tick: light yellow again, then the failure again.
        rig.port.failOpenWith = 0;
        rig.loop.runFor(2000ms);
        EXPECT_EQ(rig.port.written(), "\x1b" "AT\r");
    }
}

TEST(Search, AnswerOtherThanTheIdentKeepsKnocking) {
    Rig rig;
    rig.port.board = echoingModem(rig.port, "BUSY");
    rig.start();
    rig.loop.runFor(7s);
    EXPECT_EQ(timesOf(rig.port, "AT\r").size(), 3u);
    EXPECT_FALSE(rig.form->session().found());
    EXPECT_EQ(rig.status(), u"COM:1 Baud:9600 COM data: BUSY");
    EXPECT_EQ(rig.statusColour(), colours::lightGreen);  // lines stop the watchdog
}

TEST(Search, FindingTheBoardStopsTheKnocking) {
    Rig rig;
    rig.port.board = echoingModem(rig.port);
    rig.start();
    rig.loop.runFor(10s);
    EXPECT_EQ(timesOf(rig.port, "AT\r"), (std::vector<Nanos>{2000ms}));
    // The text-mode start: half a second after the finding line at 2010 ms.
    EXPECT_EQ(timesOf(rig.port, "AT+CMGF=1\r").front(), 2510ms);
    // Announcements once the start is over, a second later, and nothing after them.
    EXPECT_EQ(timesOf(rig.port, "AT+CNMI?\r"), (std::vector<Nanos>{3510ms}));
    EXPECT_EQ(rig.port.written(), "\x1b" "AT\rAT+CMGF=1\r" + arrivalsSetUp + healthAsked);
    EXPECT_TRUE(rig.port.PortOpen());
}

TEST(Search, SaveDuringASearchKeepsTheTickGrid) {
    Rig rig;
    rig.start();
    rig.loop.runFor(3s);
    rig["cmdSet"].press();  // closes the port; the search goes on
    rig["cmdExit"].press();
    rig.loop.runUntil(4001ms);
    // Starting a running Timer1 leaves its count alone: the next knock is still at 4000 ms.
    EXPECT_EQ(timesOf(rig.port, "AT\r"), (std::vector<Nanos>{2000ms, 4000ms}));
    EXPECT_EQ(rig.port.openCount, 2);
}

}  // namespace
