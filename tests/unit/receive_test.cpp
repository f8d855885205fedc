// Cutting received characters into lines, showing and logging them, finding the board.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/rig.h"

namespace {

// A rig whose port is open and searching, with no board answering on its own.
struct Listening : Rig {
    explicit Listening(std::string ident = "") {
        if (!ident.empty())
            writeIni("1,\"9600\",\"-\",0,\"" + ident +
                     "\"\r\n\"Out1\",\"Out2\",\"Out3\",\"Out4\"\r\n\"Out5\",\"Out6\",\"Out7\","
                     "\"Out8\"\r\n");
        start();
        loop.runFor(2001ms);
    }
    // Delivers each chunk in a receive event of its own.
    void feed(std::initializer_list<std::string> chunks) {
        for (const std::string& c : chunks) {
            port.receive(c);
            loop.runFor(1ms);
        }
    }
};

TEST(Receive, FramingTable) {
    struct Case {
        std::vector<std::string> chunks;
        const char16_t* log;
        bool found;
    };
    const Case cases[] = {
        {{"OK\r\n"}, u"OK\r\n", true},
        {{"\r\n\r\n"}, u"", false},
        {{"O", "K\r"}, u"OK\r\n", true},
        {{"ok\r\n"}, u"ok\r\n", false},
        {{"\nO\nK\n\r"}, u"OK\r\n", true},                         // line feeds dropped anywhere
        {{"A\r\nB\rC"}, u"A\r\nB\r\n", false},                     // C waits for its end
        {{"\x01\x7f\xff\x1b\r"}, u"\x01\x7f\xff\x1b\r\n", false},  // control bytes kept
        {{" OK\r"}, u" OK\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunks.front());
        Listening rig;
        for (const std::string& chunk : c.chunks) rig.feed({chunk});
        EXPECT_EQ(rig.log(), c.log);
        EXPECT_EQ(rig.form->session().found(), c.found);
    }
}

// What the board sends, piece by piece, at times after the port opened.
struct Piece {
    Nanos at;
    std::string bytes;
};

// A board that sends the pieces, each in one receive event or one byte to an event, and
// everything the logic shows on the way: each status caption with its colour and the
// log as it stood then, and at the end the log, the unfinished line and what was written.
struct Played {
    std::vector<std::tuple<Text, std::optional<Colour>, Text>> shown;
    Text log, rxLine;
    std::string written;
};

Played play(const std::vector<Piece>& pieces, bool byteByByte) {
    Rig rig;
    Played out;
    rig.window.onChange = [&](Control& c, Change what) {
        if (&c == &rig["lblStatus"] && what == Change::Text)
            out.shown.emplace_back(c.text(), c.background(), rig.log());
    };
    rig.start();
    const Nanos opened = 2001ms;
    for (const Piece& piece : pieces) {
        if (!byteByByte) {
            rig.loop.at(opened + piece.at, [&rig, &piece] { rig.port.receive(piece.bytes); });
            continue;
        }
        // A microsecond apart, so that every byte raises a receive event of its own.
        for (std::size_t i = 0; i < piece.bytes.size(); ++i)
            rig.loop.at(opened + piece.at + Nanos(1000 * static_cast<long long>(i)),
                        [&rig, c = piece.bytes[i]] { rig.port.receive(std::string(1, c)); });
    }
    rig.loop.runFor(10s);
    out.log = rig.log();
    out.rxLine = rig.form->session().partialLine();
    out.written = rig.port.written();
    return out;
}

TEST(Receive, ByteByByteEqualsAllAtOnce) {
    const std::string endless(65536 + 7, 'x');
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        const char16_t* log;  // at the end
    };
    const Case cases[] = {
        {"a read message",
         {{0ms, "AT+CMGR=1\r\r\n+CMGR: \"REC READ\",\"+381\"\r\nhi\r\n\r\n+CMS ERROR: 321\r\nhal"}},
         u"AT+CMGR=1\r\n+CMGR: \"REC READ\",\"+381\"\r\nhi\r\n+CMS ERROR: 321\r\n"},
        {"line feeds, empty lines and control bytes",
         {{0ms, "\n\nA\x01\rB\n\r\r\n\r\x7f\xff\r\n"}},
         u"A\x01\r\nB\r\n\x7f\xff\r\n"},
        {"an endless line cut at its limit, across pieces",
         {{0ms, endless.substr(0, 40000)}, {100ms, endless.substr(40000) + "\r\nOK"}},
         nullptr},
        // The board is found; during the text-mode start's pause the next piece completes
        // a line begun in the finding piece.
        {"a line completed during the text-mode start",
         {{0ms, "AT\r\r\nOK\r\nAT+CM"}, {700ms, "GF=1\r\r\nOK\r\n"}},
         u"OK\r\n"},
        // The finding piece holds a whole line after the finding one: it waits in the port
        // through the pause until newer bytes arrive, and is handled before them.
        {"a line behind the finding line, newer bytes inside the pause",
         {{0ms, "OK\r\nAT+CMGF=1\r"}, {600ms, "\nOK\r\n+CMTI: \"SM\",1\r\n"}},
         u"OK\r\n"},
        {"lines after the text-mode start",
         {{0ms, "OK\r\n"},
          {600ms, "AT+CMGF=1\r\r\nOK\r\n"},
          {2s, "RING\r\n\r\nRI"},
          {2s + 30ms, "NG\r\n"}},
         u"OK\r\nRING\r\nRING\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Played whole = play(c.pieces, false);
        const Played bytes = play(c.pieces, true);
        EXPECT_EQ(whole.shown, bytes.shown);
        EXPECT_EQ(whole.log, bytes.log);
        EXPECT_EQ(whole.rxLine, bytes.rxLine);
        EXPECT_EQ(whole.written, bytes.written);
        if (c.log) {
            EXPECT_EQ(show(whole.log), show(c.log));
        }
        EXPECT_FALSE(whole.shown.empty());
    }
}

TEST(Receive, EachLineShownWithPortAndBaud) {
    Listening rig("NOPE");
    rig.feed({"hello\r"});
    EXPECT_EQ(rig.status(), u"COM:1 Baud:9600 COM data: hello");
    EXPECT_EQ(rig.statusColour(), colours::lightGreen);
}

TEST(Receive, AnyCompleteLineStopsTheWatchdogAPartialOneDoesNot) {
    {
        Listening rig("NOPE");
        rig.feed({"partial"});
        EXPECT_TRUE(rig.watchdogRuns());
    }
    {
        Listening rig("NOPE");
        rig.feed({"partial"});
        rig.feed({"\r"});
        EXPECT_FALSE(rig.watchdogRuns());
    }
}

TEST(Receive, AnEmptyReceiveEventAddsNothing) {
    Listening rig;
    rig.port.OnComm();  // nothing waits
    rig.feed({"OK\r"});
    EXPECT_TRUE(rig.form->session().found());
    EXPECT_EQ(rig.form->session().partialLine(), u"");
}

TEST(Receive, AnEndlessLineIsCutAtItsLimit) {
    Listening rig("NOPE");
    rig.feed({std::string(65536 * 2 + 10, 'x')});
    EXPECT_EQ(rig.log().size(), 2 * (65536 + 2));
    EXPECT_EQ(rig.form->session().partialLine().size(), 10u);
}

TEST(Detection, FindsTheBoardOnce) {
    Listening rig;
    rig.feed({"OK\r\n"});
    EXPECT_TRUE(rig.form->session().found());
    EXPECT_EQ(rig["lblDevCode"].text(), u"Kestrova:  uC code=OK   PC code=pcsms");
    EXPECT_EQ(rig.status(), u"Found: OK");
    EXPECT_EQ(rig.statusColour(), colours::green);
    EXPECT_TRUE(rig["Frame1"].enabled());
    // During the text-mode start a second OK is shown and logged, and changes nothing else.
    rig["lblDevCode"].setText(u"marker");
    rig.feed({"OK\r\n"});
    EXPECT_EQ(rig["lblDevCode"].text(), u"marker");
    EXPECT_EQ(rig.status(), u"COM:1 Baud:9600 COM data: OK");
    rig.loop.runFor(3s);
    // The text-mode start ran once, and the search knocks no more.
    EXPECT_EQ(rig.port.written(), "\x1b" "AT\rAT+CMGF=1\r");
}

TEST(Detection, CustomIdentification) {
    Listening rig("BOARD-7");
    rig.feed({"OK\r\n"});
    EXPECT_FALSE(rig.form->session().found());
    rig.feed({"BOARD-7\r\n"});
    EXPECT_TRUE(rig.form->session().found());
    EXPECT_EQ(rig["lblDevCode"].text(), u"Kestrova:  uC code=BOARD-7   PC code=pcsms");
}

// Every line is logged in the order it came, the finding line too; the text-mode start
// then starts the log afresh with the finding line.
TEST(Detection, TextModeStartWithAnEchoingModem) {
    Rig rig;
    rig.port.board = echoingModem(rig.port);
    std::vector<std::pair<Text, Text>> seen;  // log and status at chosen times
    auto look = [&](Nanos at) {
        rig.loop.at(at, [&] { seen.emplace_back(rig.log(), rig.status()); });
    };
    look(2010ms + 1us);  // the finding line OK arrived at 2010 ms
    look(2520ms + 1us);  // AT+CMGF=1 went out at 2510 ms, its echo and OK came back
    look(3509ms);
    look(3511ms);
    rig.start();
    rig.loop.runFor(5s);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], std::make_pair(Text(u"\x1b" u"AT\r\nOK\r\n"), Text(u"Found: OK")));
    EXPECT_EQ(seen[1], std::make_pair(Text(u"\x1b" u"AT\r\nOK\r\nAT+CMGF=1\r\nOK\r\n"),
                                      Text(u"COM:1 Baud:9600 COM data: OK")));
    EXPECT_EQ(seen[2].first, seen[1].first);
    // 1000 ms after the command the log holds the finding line alone.
    EXPECT_EQ(seen[3].first, u"OK\r\n");
    EXPECT_EQ(rig.statusColour(), colours::lightGreen);
}

TEST(Detection, BoardGoneBeforeTextModeIsReported) {
    Listening rig;
    rig.loop.after(100ms, [&] { rig.port.unplug(); });
    rig.feed({"OK\r"});
    rig.loop.runFor(2s);
    // The loss is said at once; text mode waits for the board to be found again.
    EXPECT_EQ(rig.status(), u"COM Port comm-error! 8020");
    EXPECT_EQ(rig.statusColour(), colours::lightRed);
    EXPECT_EQ(rig.log(), u"OK\r\nCOM Port comm-error! 8020: the device went away; opening it "
                         u"again every 2 s.\r\n");
    EXPECT_EQ(rig.port.written().find("AT+CMGF"), std::string::npos);
}

}  // namespace
