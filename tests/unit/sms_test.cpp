// The SMS panel: the bytes each button puts on the line and what the send makes of
// the modem's answers.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>

#include "sms/gsm_alphabet.h"
#include "sms/octets.h"
#include "sms/read_pdu.h"
#include "sms/septet_packing.h"
#include "support/rig.h"

namespace {

// "Здраво" to +381641234567 in UCS2, and "Grüße" in GSM 7-bit, as SMS-SUBMIT PDUs (no
// service centre; 24 hours; the modem picks the reference), written out by hand.
const std::string cyrillicPdu =
    "AT+CMGS=26\r0011000C9183611432547600" "08A70C04170434044004300432043E\x1a\r";
const std::string grussePdu = "AT+CMGS=19\r0011000C9183611432547600" "00A70547B9DF5306\x1a\r";
const std::string toPdu = "AT+CSCS?\rAT+CMGF=0\r";
const std::string textModeBack = "AT+CMGF=1\r";

// A found board whose modem answers a message as told: `verdict` after the terminator,
// or `early` right after the send command (before the body).
struct Sms : Rig {
    std::string verdict = "\r\n+CMGS: 7\r\n\r\nOK\r\n";
    std::deque<std::string> verdicts;  // one a body, in turn, before `verdict`
    std::string early;
    Nanos answerDelay = 100ms;
    Nanos promptDelay = 10ms;           // from the send command to the prompt
    std::set<std::string> refuse;       // commands (with their CR) the modem answers with ERROR
    std::set<std::string> ignore;       // commands the modem does not answer at all
    std::map<std::string, Nanos> slow;  // commands the modem answers OK this late

    Sms() {
        startAndFind();
        port.board = [this](const std::string& bytes) {
            if (ignore.count(bytes)) return;
            if (refuse.count(bytes))
                port.receiveAfter(10ms, "\r\nERROR\r\n");
            else if (bytes == "AT+CSCS?\r")
                port.receiveAfter(10ms, "\r\n+CSCS: \"IRA\"\r\n\r\nOK\r\n");
            else if (bytes == "AT+CSMP?\r")
                port.receiveAfter(10ms, "\r\n+CSMP: 17,167,0,0\r\n\r\nOK\r\n");
            else if (bytes.rfind("AT+CMGS=", 0) == 0)
                port.receiveAfter(early.empty() ? promptDelay : 10ms,
                                  early.empty() ? "\r\n> " : early);
            else if (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\x1a\r") {
                port.receiveAfter(answerDelay, verdicts.empty() ? verdict : verdicts.front());
                if (!verdicts.empty()) verdicts.pop_front();
            }
            else if (bytes.rfind("AT", 0) == 0)
                port.receiveAfter(slow.count(bytes) ? slow[bytes] : 10ms, "\r\nOK\r\n");
        };
        port.writes.clear();
        window.log.setText(u"");
        wireMark = port.wire().size();
    }
    // What went out on the line since the board was found, readable.
    std::string sent() const { return show(latin1(port.wire().substr(wireMark))); }
    std::size_t wireMark = 0;

    void type(const Text& number, const Text& body) {
        window["txtTelBroj"].takeUserText(number);
        window["txtMsg"].takeUserText(body);
    }
    // Presses Send Msg at the current time and runs until well after the send.
    Nanos send(Nanos runFor = 5s) {
        const Nanos pressed = loop.now();
        loop.after(0ns, [this] { window["cmdSendMsg"].press(); });
        loop.runFor(runFor);
        return pressed;
    }
    bool panelUsable() const { return window["cmdSendMsg"].usable(); }
};

TEST(Send, WritesCommandBodyAndTerminatorOnTime) {
    Sms rig;
    rig.type(u"\"+381641234567\"", u"Hello\r\nthere");
    std::vector<std::pair<bool, Text>> during;  // panel usable, status
    rig.loop.after(1s, [&] { during.emplace_back(rig.panelUsable(), rig.status()); });
    rig.loop.after(2050ms, [&] { during.emplace_back(rig.panelUsable(), rig.status()); });
    const Nanos t0 = rig.send();
    ASSERT_EQ(rig.port.writes.size(), 3u);
    EXPECT_EQ(rig.port.writes[0].bytes, "AT+CMGS=\"+381641234567\"\r");
    EXPECT_EQ(rig.port.writes[0].at, t0);
    EXPECT_EQ(rig.port.writes[1].bytes, "Hello\r\nthere");  // the body verbatim
    EXPECT_EQ(rig.port.writes[1].at, t0 + 2s);
    EXPECT_EQ(rig.port.writes[2].bytes, "\x1a\r");
    EXPECT_EQ(rig.port.writes[2].at, t0 + 2s);
    EXPECT_EQ(during[0], std::make_pair(false, Text(u"sending...")));
    EXPECT_EQ(during[1], std::make_pair(false, Text(u"sending...")));
    EXPECT_TRUE(rig.panelUsable());
    EXPECT_TRUE(rig["Frame1"].enabled());
    // The modem's lines are logged, and the note follows with a line break before it.
    EXPECT_EQ(rig.log(), u"> \r\n+CMGS: 7\r\nOK\r\n\r\nSMS Msg send OK!");
}

TEST(Send, TheNextLineFollowsTheNoteOnItsLine) {
    Sms rig;
    rig.type(u"\"+381641234567\"", u"");  // an empty body still gets its terminator
    rig.send();
    EXPECT_EQ(rig.port.writes.back().bytes, "\x1a\r");
    rig.port.receive("OK\r\n");
    rig.loop.runFor(1ms);
    EXPECT_TRUE(rig.log().ends_with(u"\r\nSMS Msg send OK!OK\r\n"));
}

TEST(Send, Outcomes) {
    struct Case {
        const char* name;
        std::string early, verdict;
        Nanos answerDelay;
        const char16_t* note;
        std::size_t writes;
        Nanos promptDelay = 10ms;
    };
    const Case cases[] = {
        {"ok after 0.5 s", "", "\r\n+CMGS: 7\r\n\r\nOK\r\n", 20s, u"SMS Msg send OK!", 3},
        // The body waits for the prompt; without one it would run as commands.
        {"a prompt after 5 s", "", "\r\nOK\r\n", 100ms, u"SMS Msg send OK!", 3, 5s},
        {"no prompt", "\r\n", "", 0ms, u"SMS Msg send FAILED: no prompt from the modem!", 2},
        {"OK and no prompt", "\r\nOK\r\n", "", 0ms,
         u"SMS Msg send FAILED: no prompt from the modem!", 2},
        {"refused by the network", "", "\r\n+CMS ERROR: 500\r\n", 100ms,
         u"SMS Msg send FAILED: +CMS ERROR: 500", 3},
        {"plain error", "", "\r\nERROR\r\n", 100ms, u"SMS Msg send FAILED: ERROR", 3},
        // No body: ESC, in case the modem shows its prompt after all.
        {"refused before the body", "\r\n+CME ERROR: 10\r\n", "", 0ms,
         u"SMS Msg send FAILED: +CME ERROR: 10", 2},
        {"OK without a reference", "", "\r\nOK\r\n", 100ms, u"SMS Msg send OK!", 3},
        {"silence", "", "", 0ms, u"SMS Msg send: no answer from the modem!", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sms rig;
        rig.early = c.early;
        rig.verdict = c.verdict;
        rig.answerDelay = c.answerDelay;
        rig.promptDelay = c.promptDelay;
        rig.type(u"\"+381641234567\"", u"body");
        std::vector<bool> usable;
        for (Nanos t : {3s, 40s, 61s})
            rig.loop.after(t, [&] { usable.push_back(rig.panelUsable()); });
        rig.send(90s);
        EXPECT_TRUE(rig.log().ends_with(u"\r\n" + Text(c.note))) << show(rig.log());
        EXPECT_EQ(rig.port.writes.size(), c.writes);
        EXPECT_TRUE(rig.panelUsable());
        if (c.writes == 2) {
            EXPECT_EQ(rig.port.writes.back().bytes, "\x1b");
        } else {
            EXPECT_EQ(rig.port.writes[1].bytes, "body");  // never before the prompt
            EXPECT_GE(rig.port.writes[1].at,
                      rig.port.writes[0].at + std::max<Nanos>(2s, c.promptDelay));
        }
        if (c.verdict.empty() && c.early.empty()) {
            EXPECT_EQ(usable, (std::vector<bool>{false, false, false}));  // waits the full 60 s
            EXPECT_EQ(rig.status(), c.note);                              // no longer "sending..."
        }
    }
}

TEST(Send, RefusesTextThatWouldRunAsCommands) {
    const std::pair<Text, Text> cases[] = {
        {u"\"+381\"\rAT+CMGD=1,4", u"hi"},
        {u"\"+381\"\n", u"hi"},
        {u"\"+381\"",
         u"hi\x1a"
         u"AT+CMGD=1,4\r"},
        {u"\"+381\"", u"hi\x1b"},
        // The number ends its quotes, or the command, and starts another.
        {u"\"+381641234567\";+CMGD=1,4", u"hi"},
        {u"\"+381641234567\";+CMGD=1,4", u"Здраво"},
        {u"+381641234567;+CMGD=1,4", u"hi"},
        {u"\"+381\"\"+CMGD=1,4\"", u"hi"},
        {u"\"+381641234567", u"hi"},
        {u"\"+381641234567\"\x1b", u"hi"},
        {u"\"+381641234567\x1a\"", u"hi"},
        // No number at all, or one without digits.
        {u"", u"hi"},
        {u"\"\"", u"hi"},
        {u"abc", u"hi"},
        // Pasted control characters other than line breaks.
        {u"\"+381\"", u"a\tb"},
        {u"\"+381\"", u"a\bb"},
        {u"\"+381\"", u"a\x7f" u"b"},
        {u"\"+381\"", u"ring\a"},
    };
    for (const auto& [number, body] : cases) {
        SCOPED_TRACE(show(number + u" / " + body));
        Sms rig;
        rig.type(number, body);
        rig.send();
        EXPECT_TRUE(rig.port.writes.empty());
        EXPECT_TRUE(rig.status().starts_with(u"SMS not sent: ")) << show(rig.status());
        EXPECT_TRUE(rig.panelUsable());
        EXPECT_EQ(rig.log(), u"");
    }
}

// One number, quoted as the window shows it or not, goes out exactly as typed.
TEST(Send, TheNumberGoesOutAsTyped) {
    for (const Text& number :
         {Text(u"\"+381641234567\""), Text(u"+381641234567"), Text(u"\"0641234567\",129")}) {
        SCOPED_TRACE(show(number));
        Sms rig;
        rig.type(number, u"hi");
        rig.send();
        ASSERT_FALSE(rig.port.writes.empty());
        EXPECT_EQ(latin1(rig.port.writes[0].bytes), u"AT+CMGS=" + number + u"\r");
        EXPECT_NE(rig.log().find(u"SMS Msg send OK!"), Text::npos);
    }
    // Full-width digits and plus, as an East Asian keyboard types them, are the modem's
    // digits; a line break in the body goes out as typed.
    Sms rig;
    rig.type(u"\"\uFF0B\uFF13\uFF18\uFF11\uFF16\uFF14\"", u"two\r\nlines");
    rig.send();
    EXPECT_EQ(rig.port.writeLog(), "AT+CMGS=\"+38164\"\r|two\r\nlines|\x1a\r");
}

TEST(Send, OnAClosedPortReportsAndLogsNoSuccess) {
    Sms rig;
    rig["cmdSet"].press();  // closes the port; the SMS panel stays enabled beneath
    rig["cmdExit"].press();
    rig.loop.runFor(1ms);
    rig.type(u"\"+381641234567\"", u"hi");
    rig.send(1s);
    EXPECT_EQ(rig.status(), u"COM Port comm-error! 8012");
    EXPECT_EQ(rig.statusColour(), colours::lightRed);
    EXPECT_TRUE(rig.panelUsable());
    EXPECT_EQ(rig.log(), u"");
}

// The close box pressed while the modem waits for the body: the desktop runs events
// under the question, so the body goes out on time while it stands open.
TEST(Send, TheCloseQuestionDoesNotHoldTheBodyBack) {
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "No");
        Sms rig;
        rig.dialogs.answers = {answer};
        rig.dialogs.whileOpen = [&] { rig.loop.runFor(3s); };  // the user thinks it over
        rig.type(u"\"+381641234567\"", u"hi");
        bool closed = false;
        rig.loop.after(1s, [&] { closed = rig.form->Unload(); });
        rig.send();
        EXPECT_EQ(closed, answer == Answer::Yes);
        ASSERT_EQ(rig.dialogs.shown.size(), 1u);
        ASSERT_EQ(rig.port.writes.size(), 3u);
        EXPECT_EQ(rig.port.writes[1].bytes, "hi");  // on time, at the prompt
        EXPECT_EQ(rig.port.writes[1].at, rig.port.writes[0].at + 2s);
        EXPECT_EQ(rig.port.writes[2].bytes, "\x1a\r");
        EXPECT_EQ(rig.loop.quitRequested(), answer == Answer::Yes);
        EXPECT_TRUE(rig.log().ends_with(u"SMS Msg send OK!"));  // the verdict came meanwhile
    }
}

// While a send owns the line, from its command to its verdict, only its own bytes go
// out; a modem that may be left at the prompt gets ESC; and a result that answers an
// earlier command is not the send's verdict. (A close during the send: the next test.)
TEST(Send, OwnsTheLineFromItsCommandToItsVerdict) {
    const std::string command = "AT+CMGS=\"+381641234567\"\r";
    struct Case {
        const char* name;
        std::function<void(Sms&)> arrange;  // before Send is pressed, at the press
        Nanos runFor;
        std::string wire;  // from the press on
        Text note;
    };
    auto pressAt = [](Sms& rig, Nanos when, const char* button) {
        rig.loop.after(when, [&rig, button] { rig[button].press(); });
    };
    auto stopSearchAfterSaveClose = [](Sms& rig, const Text& ident) {
        rig["cmdSet"].press();
        rig["txtSet1(5)"].takeUserText(ident);
        rig["cmdExit"].press();
        rig.loop.runFor(2001ms);  // the search knocks 2 s after SAVE-CLOSE
        rig.port.writes.clear();
    };
    const Case cases[] = {
        {"an earlier read answered late",
         [&](Sms& rig) {
             auto modem = rig.port.board;
             rig.port.board = [&rig, modem](const std::string& bytes) {
                 if (bytes == "AT+CMGR=4\r")
                     rig.port.receiveAfter(600ms, "\r\n+CMS ERROR: 321\r\n");
                 else if (bytes.rfind("AT+CMGS=", 0) == 0)
                     rig.port.receiveAfter(700ms, "\r\n> ");
                 else
                     modem(bytes);
             };
             pressAt(rig, 0ns, "cmdReadMsg(4)");
         },
         5s, "AT+CMGF=0\rAT+CMGR=4\rAT+CMGF=1\rAT+CMGR=4\r" + command + "hi\x1a\r",
         u"SMS Msg send OK!"},
        // After the prompt, a result means the modem no longer waits for the body.
        {"an ERROR after the prompt", [](Sms& rig) { rig.port.receiveAfter(1s, "\r\nERROR\r\n"); },
         5s, command + "\x1b", u"SMS Msg send FAILED: ERROR"},
        {"the modem restarts after the prompt",
         [](Sms& rig) { rig.port.receiveAfter(1s, "\r\nRDY\r\n"); }, 5s,
         command + "\x1b" + "AT+CMGF?\r" + arrivalsSetUp,  // text mode asked, announcements set
         u"SMS Msg send FAILED: RDY"},
        // Any start-up line means the same: a module that says only its later lines, and
        // one whose RDY comes behind noise as it powers up.
        {"the modem says SMS Ready after the prompt",
         [](Sms& rig) { rig.port.receiveAfter(1s, "\r\nSMS Ready\r\n"); }, 5s,
         command + "\x1b" + "AT+CMGF?\r" + arrivalsSetUp, u"SMS Msg send FAILED: SMS Ready"},
        {"a garbled RDY after the prompt",
         [](Sms& rig) { rig.port.receiveAfter(1s, std::string("\r\n\x00\xffRDY\r\n", 9)); }, 5s,
         command + "\x1b" + "AT+CMGF?\r" + arrivalsSetUp, Text(u"SMS Msg send FAILED: \x00\xffRDY", 24)},
        {"SAVE-CLOSE, then Send while the search knocks",
         [&](Sms& rig) { stopSearchAfterSaveClose(rig, u"BOARD"); }, 2600ms, command + "hi\x1a\r",
         u"SMS Msg send OK!"},
        {"SAVE-CLOSE, then Send as the board is found again",
         [&](Sms& rig) { stopSearchAfterSaveClose(rig, u"OK"); }, 2600ms,
         command + "hi\x1a\rAT+CMGF=1\r" + arrivalsSetUp, u"SMS Msg send OK!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sms rig;
        rig.type(u"\"+381641234567\"", u"hi");
        c.arrange(rig);
        const std::size_t from = rig.port.wire().size();
        std::vector<bool> usable;
        rig.loop.after(900ms, [&] { usable.push_back(rig["cmdReadMsg(1)"].usable()); });
        rig.send(c.runFor);
        EXPECT_EQ(show(latin1(rig.port.wire().substr(from))), show(latin1(c.wire)));
        EXPECT_NE(rig.log().find(Text(u"\r\n") + c.note), Text::npos) << show(rig.log());
        EXPECT_TRUE(rig.port.PortOpen());
        EXPECT_NE(rig.status(), u"sending...");
        EXPECT_EQ(usable, std::vector<bool>{false});  // nothing else could be pressed meanwhile
        EXPECT_TRUE(rig.panelUsable());
    }
}

// Another command asked for during a send waits for the send's verdict: it never lands
// in the body.
TEST(Send, AReadPressedDuringASendGoesOutAfterTheVerdict) {
    Sms rig;
    rig.type(u"\"+381641234567\"", u"hi");
    rig.loop.after(1s, [&] { rig["cmdReadMsg(2)"].press(); });        // awaiting the body
    rig.loop.after(2050ms, [&] { rig["cmdReadMsg(3)"].press(); });    // awaiting the verdict
    const Nanos t0 = rig.send();
    // Each read reads its message in PDU mode first, then shows it in text mode.
    EXPECT_EQ(rig.port.writeLog(),
              "AT+CMGS=\"+381641234567\"\r|hi|\x1a\r|AT+CMGF=0\r|AT+CMGR=2\r|AT+CMGF=1\r|"
              "AT+CMGR=2\r|AT+CMGF=0\r|AT+CMGR=3\r|AT+CMGF=1\r|AT+CMGR=3\r");
    EXPECT_EQ(rig.port.writes[3].at, t0 + 2100ms);  // as the verdict came
    EXPECT_NE(rig.log().find(u"\r\nSMS Msg send OK!"), Text::npos);
}

// The port closed at each stage of a send, by Set, by a signal (which ends the program
// at once, without asking) or by the device going away: a modem that may wait for the
// body gets ESC as the close comes, a UCS2 message's settings go back once the modem has
// answered what it works on, and the note says how far the message got.
TEST(Send, ACloseAtEveryStage) {
    const std::string command = "AT+CMGS=\"+381641234567\"\r";
    const Text beforeItWentOut =
        u"SMS Msg send FAILED: the port was closed before the message went out!";
    const Text beforeTheAnswer = u"SMS Msg send: the port was closed before the modem answered!";
    enum class How { set, signal, deviceLost };
    struct Case {
        const char* name;
        Text body;
        Nanos closeAt;
        std::function<void(Sms&)> arrange;
        std::string wire;
        Text note;  // empty: no note at all
        How how = How::set;
    };
    const Case cases[] = {
        {"queued behind a read", u"hi", 500ms,
         [](Sms& rig) {
             rig.slow = {{"AT+CMGR=1\r", 1s}};
             rig["cmdReadMsg(1)"].press();
         },
         // The read, in PDU mode at that moment, puts text mode back before the port closes.
         "AT+CMGF=0\rAT+CMGR=1\rAT+CMGF=1\r", beforeItWentOut},
        {"before the prompt", u"hi", 1s, [](Sms& rig) { rig.promptDelay = 1500ms; },
         command + "\x1b", beforeItWentOut},
        {"prompted, before the body", u"hi", 1s, [](Sms&) {}, command + "\x1b", beforeItWentOut},
        // What has not gone out of the body is dropped, so that ESC goes out at once.
        {"while the body drains", Text(160, u'x'), 2300ms,
         [](Sms& rig) {
             rig.port.perByte = 2ms;
             rig.verdict.clear();
         },
         command + std::string(150, 'x') + "\x1b", beforeItWentOut},
        {"awaiting the verdict", u"hi", 3s, [](Sms& rig) { rig.verdict.clear(); },
         command + "hi\x1a\r", beforeTheAnswer},
        {"verdict in, note not yet said", u"hi", 2300ms, [](Sms&) {}, command + "hi\x1a\r",
         u"SMS Msg send OK!"},
        {"PDU, asking the character set", u"Здраво", 5ms, [](Sms&) {}, "AT+CSCS?\r",
         beforeItWentOut},
        // This modem does not answer the ESC: an AT makes sure it is done before text mode
        // goes back.
        {"PDU, prompted, before the body", u"Здраво", 1s, [](Sms&) {},
         toPdu + "AT+CMGS=26\r\x1b" + "AT\r" + textModeBack, beforeItWentOut},
        {"PDU, awaiting the verdict", u"Здраво", 3s, [](Sms& rig) { rig.verdict.clear(); },
         // The verdict never came: an AT makes sure the modem is done before text mode goes back.
         toPdu + cyrillicPdu + "AT\r" + textModeBack, beforeTheAnswer},
        // The message is dropped with the program: no note.
        {"a signal, prompted, before the body", u"hi", 1s, [](Sms&) {}, command + "\x1b", u"",
         How::signal},
        // Nothing more reaches a device that has gone.
        {"the device lost, prompted, before the body", u"hi", 1s,
         [](Sms& rig) { rig.port.failOpenWith = comm_error::invalidPort; },  // away for good
         command, beforeItWentOut, How::deviceLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sms rig;
        rig.type(u"\"+381641234567\"", c.body);
        c.arrange(rig);
        Text statusAfter;
        bool sendBack = false;
        rig.loop.after(c.closeAt, [&] {
            switch (c.how) {
                case How::set:
                    rig["cmdSet"].press();
                    break;
                case How::signal:
                    rig.form->closeWithoutAsking();
                    break;
                case How::deviceLost:
                    rig.port.unplug();
                    break;
            }
        });
        rig.loop.after(c.closeAt + 1ms, [&] {
            statusAfter = rig.status();
            sendBack = rig["cmdSendMsg"].enabled();
        });
        const Nanos pressed = rig.send(10s);
        EXPECT_EQ(rig.sent(), show(latin1(c.wire)));
        if (c.wire.ends_with("\x1b")) {
            EXPECT_EQ(rig.port.writes.back().at, pressed + c.closeAt);
        }
        if (c.note.empty()) {
            EXPECT_EQ(rig.log().find(u"SMS Msg"), Text::npos) << show(rig.log());
        } else {
            EXPECT_NE(rig.log().find(u"\r\n" + c.note), Text::npos) << show(rig.log());
        }
        EXPECT_FALSE(rig.port.PortOpen());
        switch (c.how) {
            case How::set:
                EXPECT_TRUE(rig.log().ends_with(c.note)) << "the last word";
                EXPECT_TRUE(rig.frmSetShown());
                EXPECT_TRUE(rig.panelUsable());
                break;
            case How::signal:
                EXPECT_TRUE(rig.loop.quitRequested());
                EXPECT_TRUE(rig.dialogs.shown.empty());
                break;
            case How::deviceLost:
                EXPECT_EQ(statusAfter, u"COM Port comm-error! 8020");
                EXPECT_TRUE(sendBack) << "the send ended at once";
                EXPECT_FALSE(rig.panelUsable()) << "the panel waits for the board to be found again";
                break;
        }
    }
}

// Text that is not plain ASCII in one SMS goes out as the phone will show it: the modem's
// character set is asked; Latin text a modem in ISO 8859-1 can take goes as typed, the
// rest in PDU mode, and text mode comes back afterwards whatever became of the message.


TEST(SendCoded, BytesOnTheLine) {
    struct Case {
        const char* name;
        Text body;
        std::string cscs;  // the modem's answer to AT+CSCS?
        std::string wire;  // what goes out; "PDU": toPdu, one PDU that reads back as the body, text mode back
        const char16_t* note = u"SMS Msg send OK!";
    };
    auto said = [](const std::string& charset) { return "\r\n+CSCS: \"" + charset + "\"\r\n\r\nOK\r\n"; };
    const std::string asTyped = "AT+CMGS=\"+381641234567\"\rGr\xfc\xdf" "e\x1a\r";
    const std::string pdu = "PDU";
    const Text ascii = u"Temp [ok] @home $5 a_b {x} ~|\\^";
    const Case cases[] = {
        {"Cyrillic", u"Здраво", said("IRA"), toPdu + cyrillicPdu + textModeBack},
        {"Latin-1 to a modem in IRA: GSM 7-bit", u"Grüße", said("IRA"), toPdu + grussePdu + textModeBack},
        {"Latin-1 to a modem in GSM: GSM 7-bit", u"Grüße", said("GSM"), toPdu + grussePdu + textModeBack},
        {"Latin-1 to a modem in 8859-1: as typed", u"Grüße", said("8859-1"), "AT+CSCS?\r" + asTyped},
        {"a board that knows no character set: as typed", u"Grüße", "\r\nERROR\r\n", "AT+CSCS?\r" + asTyped},
        {"a board that knows no character set, Cyrillic", u"Здраво", "\r\nERROR\r\n", "AT+CSCS?\r",
         u"SMS Msg send FAILED: the modem cannot say its character set (ERROR), and this text "
         u"has letters it cannot take as typed!"},
        {"Latin-1 beyond the GSM alphabet to a modem in 8859-1: UCS2", u"ý", said("8859-1"),
         toPdu + "AT+CMGS=16\r0011000C9183611432547600" "08A70200FD\x1a\r" + textModeBack},
        // ASCII that reads otherwise in the GSM alphabet ("@" is "¡" there) is asked for too.
        {"ASCII with @ [ ] to a modem in GSM: GSM 7-bit", ascii, said("GSM"), pdu},
        {"ASCII with @ [ ] to a modem in IRA: as typed", ascii, said("IRA"),
         "AT+CSCS?\rAT+CMGS=\"+381641234567\"\r" + utf8(ascii) + "\x1a\r"},
        {"a backtick, which GSM lacks, to a modem in IRA: UCS2", u"a`b", said("IRA"), pdu},
        // A modem's own refusal, or an answer that names no set, says nothing of a relay.
        {"+CME ERROR: 3 to the question: GSM 7-bit", u"Grüße", "\r\n+CME ERROR: 3\r\n",
         toPdu + grussePdu + textModeBack},
        {"a bare OK to the question: GSM 7-bit", u"Grüße", "\r\nOK\r\n", toPdu + grussePdu + textModeBack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sms rig;
        auto modem = rig.port.board;
        const std::string cscs = c.cscs;
        rig.port.board = [&rig, modem, cscs](const std::string& bytes) {
            if (bytes != "AT+CSCS?\r") return modem(bytes);
            rig.port.receiveAfter(10ms, cscs);
        };
        rig.type(u"\"+381641234567\"", c.body);
        rig.send(10s);
        if (c.wire == pdu) {
            const std::string sent = rig.port.wire().substr(rig.wireMark);
            ASSERT_TRUE(sent.starts_with(toPdu + "AT+CMGS=")) << sent;
            ASSERT_TRUE(sent.ends_with("\x1a\r" + textModeBack)) << sent;
            const std::size_t hex = sent.find('\r', toPdu.size()) + 1;
            const Text hexText = latin1(sent.substr(hex, sent.size() - textModeBack.size() - 2 - hex));
            EXPECT_EQ(readPdu(hexText).userData.text, c.body);
        } else {
            EXPECT_EQ(rig.sent(), show(latin1(c.wire)));
        }
        EXPECT_TRUE(rig.log().ends_with(Text(u"\r\n") + c.note)) << show(rig.log());
        EXPECT_TRUE(rig.panelUsable());
    }
}

// A long message goes out in parts, one verdict each; the note is one for the message.
TEST(SendCoded, PartsAndTheirVerdicts) {
    struct Case {
        const char* name;
        Text body;
        std::vector<std::string> verdicts;  // the modem's answer to each part's body
        std::size_t parts;                  // bodies written
        const char16_t* note;
    };
    const std::string ok = "\r\n+CMGS: 7\r\n\r\nOK\r\n";
    const std::string fails = "\r\n+CMS ERROR: 500\r\n";
    const Case cases[] = {
        {"161 ASCII characters: two parts", Text(161, u'a'), {ok, ok}, 2, u"SMS Msg send OK!"},
        {"71 Cyrillic letters: two parts", Text(71, u'ж'), {ok, ok}, 2, u"SMS Msg send OK!"},
        {"the second of three refused: the third is not sent", Text(320, u'a'), {ok, fails}, 2,
         u"SMS Msg send FAILED: part 2 of 3: +CMS ERROR: 500 (part 1 went out)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sms rig;
        rig.verdicts = {c.verdicts.begin(), c.verdicts.end()};
        rig.type(u"\"+381641234567\"", c.body);
        rig.send(20s);
        const std::string wire = rig.port.wire().substr(rig.wireMark);
        std::size_t bodies = 0;
        for (std::size_t at = 0; (at = wire.find('\x1a', at)) != std::string::npos; ++at) ++bodies;
        EXPECT_EQ(bodies, c.parts);
        // Every part carries the header that joins them: one reference, the count, its place.
        const std::string count = c.body.size() == 320 ? "03" : "02";
        EXPECT_NE(wire.find("050003"), std::string::npos);
        const std::size_t header = wire.find("050003");
        const std::string reference = wire.substr(header + 6, 2);
        for (std::size_t i = 1; i <= c.parts; ++i)
            EXPECT_NE(wire.find("050003" + reference + count + "0" + std::to_string(i)),
                      std::string::npos)
                << i;
        EXPECT_TRUE(wire.ends_with(textModeBack));
        EXPECT_TRUE(rig.log().ends_with(Text(u"\r\n") + c.note)) << show(rig.log());
    }
    // Two long messages in a row do not share a reference.
    Sms rig;
    rig.type(u"\"+381641234567\"", Text(161, u'a'));
    rig.send(20s);
    rig.send(20s);
    const std::string wire = rig.port.wire();
    const std::size_t first = wire.find("050003"), second = wire.rfind("050003");
    EXPECT_NE(wire.substr(first + 6, 2), wire.substr(second + 6, 2));
}

// A long message meets a restart or a lost device on its way: no PDU is written into a
// modem that started afresh, a part's wait ends at once, and the note names the part and
// what went out before it, so that nobody sends part 1 twice.
TEST(SendCoded, APartCutShortIsNamed) {
    struct Case {
        const char* name;
        std::function<void(Sms&)> arrange;
        std::size_t bodies;  // PDUs written
        const char16_t* note;
    };
    auto restartAtPrompt = [](int part, const char* line) {
        return [part, line](Sms& rig) {
            auto modem = rig.port.board;
            auto prompts = std::make_shared<int>(0);
            rig.port.board = [&rig, modem, part, line, prompts](const std::string& bytes) {
                if (bytes.rfind("AT+CMGS=", 0) == 0 && ++*prompts == part) {
                    rig.port.receiveAfter(10ms, "\r\n> ");
                    rig.port.receiveAfter(1s, std::string("\r\n") + line + "\r\n");
                    return;
                }
                modem(bytes);
            };
        };
    };
    const Case cases[] = {
        {"SMS Ready at part 1's prompt", restartAtPrompt(1, "SMS Ready"), 0,
         u"SMS Msg send FAILED: part 1 of 3: SMS Ready"},
        {"+CPIN: READY at part 2's prompt", restartAtPrompt(2, "+CPIN: READY"), 1,
         u"SMS Msg send FAILED: part 2 of 3: +CPIN: READY (part 1 went out)"},
        {"RDY while part 3's verdict is awaited",
         [](Sms& rig) {
             rig.verdicts = {"\r\n+CMGS: 7\r\n\r\nOK\r\n", "\r\n+CMGS: 8\r\n\r\nOK\r\n"};
             rig.verdict.clear();
             rig.loop.after(9s, [&rig] { rig.port.receive("\r\nRDY\r\n"); });
         },
         3, u"SMS Msg send FAILED: part 3 of 3: RDY (parts 1 to 2 went out)"},
        {"the device lost at part 2's prompt",
         [](Sms& rig) {
             rig.verdicts = {"\r\n+CMGS: 7\r\n\r\nOK\r\n"};
             rig.loop.after(3500ms, [&rig] { rig.port.unplug(); });
         },
         1, u"SMS Msg send FAILED: part 2 of 3: the port was closed before this part went out! "
            u"(part 1 went out)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sms rig;
        c.arrange(rig);
        rig.type(u"\"+381641234567\"", Text(320, u'a'));
        rig.send(12s);
        const std::string wire = rig.port.wire().substr(rig.wireMark);
        EXPECT_EQ(static_cast<std::size_t>(std::count(wire.begin(), wire.end(), '\x1a')), c.bodies);
        // Said by now: within a second of the restart, not after the verdict's minute.
        EXPECT_NE(rig.log().find(Text(u"\r\n") + c.note), Text::npos) << show(rig.log());
        EXPECT_NE(rig.status(), u"sending...");
    }
}

TEST(SendCoded, WhatTheModemRefusesAndWhatIsPutBack) {
    struct Case {
        const char* name;
        std::set<std::string> refuse;
        std::string early;
        std::string wire;
        const char16_t* note;
    };
    const std::string command = "AT+CMGS=26\r";
    const Case cases[] = {
        {"no PDU mode: nothing to put back", {"AT+CMGF=0\r"}, "", toPdu,
         u"SMS Msg send FAILED: ERROR"},
        {"refused before the body: ESC, text mode back", {}, "\r\n+CMS ERROR: 304\r\n",
         toPdu + command + "\x1b" + textModeBack, u"SMS Msg send FAILED: +CMS ERROR: 304"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sms rig;
        rig.refuse = c.refuse;
        rig.early = c.early;
        rig.type(u"\"+381641234567\"", u"Здраво");
        rig.send(10s);
        EXPECT_EQ(rig.sent(), show(latin1(c.wire)));
        EXPECT_TRUE(rig.log().ends_with(Text(u"\r\n") + c.note)) << show(rig.log());
        EXPECT_TRUE(rig.panelUsable());
    }
}

// Closed while the modem still works on AT+CMGF=0: text mode goes back only once the
// modem has answered, so that the command is not typed into a busy modem and lost.
TEST(SendCoded, TextModeGoesBackAfterTheModemAnswersAsThePortCloses) {
    const std::pair<const char*, std::function<void(Sms&)>> closings[] = {
        {"Set", [](Sms& rig) { rig["cmdSet"].press(); }},
        {"a signal", [](Sms& rig) { rig.form->closeWithoutAsking(); }},
    };
    for (const auto& [name, close] : closings) {
        SCOPED_TRACE(name);
        Sms rig;
        rig.slow = {{"AT+CMGF=0\r", 800ms}};
        rig.type(u"\"+381641234567\"", u"Здраво");
        rig.loop.after(300ms, [&, close = close] { close(rig); });
        rig.send(10s);
        EXPECT_EQ(rig.sent(), show(latin1(toPdu + textModeBack)));
        const auto& w = rig.port.writes;
        ASSERT_EQ(w.size(), 3u);
        EXPECT_GE(w[2].at, w[1].at + 800ms);
        EXPECT_FALSE(rig.port.PortOpen());
    }
}

// A board powered on after the port opened leaves the first knocks unanswered: those are
// given up, and a message sent soon after the board is found gets its own answers.
TEST(SendCoded, KnocksNobodyAnsweredTakeNoLaterAnswer) {
    Rig rig;
    bool poweredOn = false;
    rig.port.board = [&](const std::string& bytes) {
        if (!poweredOn) return;
        if (bytes == "AT+CSCS?\r")
            rig.port.receiveAfter(10ms, "\r\n+CSCS: \"IRA\"\r\n\r\nOK\r\n");
        else if (bytes.rfind("AT+CMGS=", 0) == 0)
            rig.port.receiveAfter(10ms, "\r\n> ");
        else if (bytes.ends_with("\x1a\r"))
            rig.port.receiveAfter(100ms, "\r\n+CMGS: 7\r\n\r\nOK\r\n");
        else if (bytes.ends_with("\r"))
            rig.port.receiveAfter(10ms, "\r\nOK\r\n");
    };
    rig.start();
    rig.loop.runFor(7s);  // knocks at 2, 4 and 6 s, unanswered
    poweredOn = true;
    rig.loop.runFor(1100ms);  // the knock at 8 s finds it
    ASSERT_TRUE(rig.form->session().found());
    rig["txtTelBroj"].takeUserText(u"\"+381641234567\"");
    rig["txtMsg"].takeUserText(u"Здраво");
    rig["cmdSendMsg"].press();
    rig.loop.runFor(10s);
    EXPECT_NE(rig.log().find(u"\r\nSMS Msg send OK!"), Text::npos) << show(rig.log());
}

// The window keeps to the limit of ten parts (its every edge: SmsParts.TenAtMost): a
// message that fills them goes out, one character more is refused before anything is
// written, and the status says why.
TEST(SendCoded, TenPartsAtMost) {
    for (const bool fits : {true, false}) {
        SCOPED_TRACE(fits ? "ten parts" : "one character more");
        Sms rig;
        rig.type(u"\"+381641234567\"", Text(fits ? 1530 : 1531, u'a'));
        rig.send(1ms);
        EXPECT_EQ(rig.port.writes.empty(), !fits);
        if (!fits) {
            EXPECT_EQ(rig.status(),
                      u"SMS not sent: the message is too long, at most 10 SMS (1530 characters)!");
            EXPECT_TRUE(rig.panelUsable());
        }
    }
}

TEST(ReadDelete, BytesOnTheLine) {
    struct Case {
        const char* button;
        const char* bytes;
    };
    // A read reads the message quietly in PDU mode first, then in text mode for the log.
    const Case cases[] = {{"cmdReadMsg(1)", "AT+CMGF=0\r|AT+CMGR=1\r|AT+CMGF=1\r|AT+CMGR=1\r"},
                          {"cmdReadMsg(4)", "AT+CMGF=0\r|AT+CMGR=4\r|AT+CMGF=1\r|AT+CMGR=4\r"},
                          // A delete frees places: the storage is counted again.
                          {"cmdDelMsg(2)", "AT+CMGD=2\r|AT+CPMS?\r"},
                          {"cmdDelMsg(5)", "AT+CMGD=5\r|AT+CPMS?\r"},
                          {"cmdDelMsg(0)", "AT+CMGD=1,4\r|AT+CPMS?\r"}};
    Sms rig;
    for (const Case& c : cases) {
        rig.port.writes.clear();
        rig[c.button].press();
        rig.loop.runFor(100ms);
        EXPECT_EQ(rig.port.writeLog(), c.bytes) << c.button;
    }
}

// A message read back shows as the phone shows it: the modem's text-mode lines as they
// came, then, when text mode could not carry it all, the text the PDU carries. The PDU
// reading is the program's own: it stays out of the log.
struct Inbox : Sms {
    bool pduMode = false;
    std::string textModeAnswer, pdu;  // what AT+CMGR=4 gives in each mode
    Inbox() {
        auto modem = port.board;
        port.board = [this, modem](const std::string& bytes) {
            if (refuse.count(bytes)) return modem(bytes);
            if (bytes == "AT+CMGF=0\r" || bytes == "AT+CMGF=1\r") pduMode = bytes[8] == '0';
            if (bytes != "AT+CMGR=4\r") return modem(bytes);
            if (pduMode && pdu.empty()) return port.receiveAfter(10ms, "\r\n+CMS ERROR: 321\r\n");
            port.receiveAfter(10ms, pduMode ? "\r\n+CMGR: 1,,30\r\n" + pdu + "\r\n\r\nOK\r\n"
                                            : textModeAnswer + "\r\n\r\nOK\r\n");
        };
    }
};

const std::string header =
    "\r\n+CMGR: \"REC READ\",\"+381641234567\",,\"26/12/13,10:00:00+04\"\r\n";
// SMS-DELIVER from +381641234567 via +381640000000, sent 26/12/13 10:00:00 +01:00.
std::string deliver(const std::string& firstOctet, const std::string& dcs,
                    const std::string& userData) {
    return "0791836104000000" + firstOctet + "0C91836114325476" "00" + dcs + "62213101000040" +
           userData;
}

TEST(ReadDelete, AMessageReadAsThePhoneShowsIt) {
    struct Case {
        const char* name;
        std::string textMode, pdu;
        Text added;  // after the modem's lines; empty: nothing
    };
    const Case cases[] = {
        {"UCS2, which text mode gives as hex", header + "04170434044004300432043E",
         deliver("04", "08", "0C04170434044004300432043E"), u"SMS text: Здраво"},
        {"accents a modem in IRA gives as '?'", header + "Gr??e",
         deliver("04", "00", "0547B9DF5306"), u"SMS text: Grüße"},
        {"plain text of hex digits stays as it is", header + "00410042",
         deliver("04", "00", "0830182D0683D164"), u""},
        {"a part of a long message", header + "abc",
         deliver("44", "00", "0A0500032A0201C2E231"), u"SMS part 1 of 2: abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inbox rig;
        rig.textModeAnswer = c.textMode;
        rig.pdu = c.pdu;
        rig["cmdReadMsg(4)"].press();
        rig.loop.runFor(1s);
        EXPECT_EQ(rig.port.writeLog(), "AT+CMGF=0\r|AT+CMGR=4\r|AT+CMGF=1\r|AT+CMGR=4\r");
        EXPECT_FALSE(rig.pduMode);
        Text expected = latin1(c.textMode.substr(2)) + u"\r\nOK\r\n";
        if (!c.added.empty()) expected += c.added + u"\r\n";
        EXPECT_EQ(rig.log(), expected);
    }
}

TEST(ReadDelete, AnEmptySlotOrNoPduModeIsReadInTextModeAlone) {
    struct Case {
        const char* name;
        std::string textMode;
        std::set<std::string> refuse;
        std::string wire;
    };
    const Case cases[] = {
        {"an empty slot", "\r\n+CMS ERROR: 321", {},
         "AT+CMGF=0\r|AT+CMGR=4\r|AT+CMGF=1\r|AT+CMGR=4\r"},
        {"a modem without PDU mode: nothing to put back", header + "hi", {"AT+CMGF=0\r"},
         "AT+CMGF=0\r|AT+CMGR=4\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inbox rig;
        rig.refuse = c.refuse;
        rig.textModeAnswer = c.textMode;
        rig["cmdReadMsg(4)"].press();
        rig.loop.runFor(1s);
        EXPECT_EQ(rig.port.writeLog(), c.wire);
        EXPECT_TRUE(rig.port.PortOpen());
    }
}

// Set while the message is read as a PDU: text mode goes back before the port closes.
TEST(ReadDelete, TextModeGoesBackBeforeThePortCloses) {
    Inbox rig;
    rig.textModeAnswer = header + "04170434044004300432043E";
    rig.pdu = deliver("04", "08", "0C04170434044004300432043E");
    rig.slow = {{"AT+CMGF=0\r", 300ms}};
    rig["cmdReadMsg(4)"].press();
    rig.loop.after(100ms, [&] { rig["cmdSet"].press(); });
    rig.loop.runFor(2s);
    EXPECT_EQ(rig.port.writeLog(), "AT+CMGF=0\r|AT+CMGF=1\r");
    EXPECT_FALSE(rig.pduMode);
    EXPECT_FALSE(rig.port.PortOpen());
    EXPECT_TRUE(rig.frmSetShown());

    // Found again after SAVE-CLOSE, a message is read in PDU mode and shown as before.
    rig["cmdExit"].press();
    rig.loop.runFor(5s);
    ASSERT_TRUE(rig.form->session().found());
    rig.port.writes.clear();
    rig.window.log.setText(u"");
    rig["cmdReadMsg(4)"].press();
    rig.loop.runFor(2s);
    EXPECT_EQ(rig.port.writeLog(), "AT+CMGF=0\r|AT+CMGR=4\r|AT+CMGF=1\r|AT+CMGR=4\r");
    EXPECT_TRUE(rig.log().ends_with(u"SMS text: Здраво\r\n")) << show(rig.log());
}

// A stored message whose text has lines a result would say (a board's status report):
// its own lines never end the read, every reply lands on its own command, the modem is
// in text mode after it, and the board speaking during the quiet PDU reading is logged.
TEST(ReadDelete, AMessagesOwnLinesNeverEndTheRead) {
    auto gsmDeliver = [](const Text& text) {
        const Octets septets = *gsmSeptets(text);
        const Octets packed = packSeptets(septets);
        return deliver("04", "00", utf8(hexText(Octets{static_cast<std::uint8_t>(septets.size())})) +
                                       utf8(hexText(packed)));
    };
    struct Case {
        const char* name;
        Text text;  // the message, as text mode gives it (CR LF between its lines)
    };
    const Case cases[] = {
        {"a line OK", u"Pumpa 3\r\nOK\r\nTlak 2,4"},
        {"lines OK then ERROR", u"Test\r\nOK\r\nERROR"},
        {"a line that looks like a restart and one like a prompt", u"RDY\r\n>\r\n+CMS ERROR: 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inbox rig;
        rig.textModeAnswer = header + utf8(c.text);
        rig.pdu = gsmDeliver(c.text);
        // The board's own line between the echo of the quiet "AT+CMGF=0" and its OK.
        auto modem = rig.port.board;
        rig.port.board = [&rig, modem](const std::string& bytes) {
            if (bytes == "AT+CMGF=0\r") rig.port.receiveAfter(5ms, "AT+CMGF=0\r\r\nDOOR OPEN\r\n");
            modem(bytes);
        };
        rig["cmdReadMsg(4)"].press();
        rig.loop.runFor(1s);
        rig["cmdDelMsg(4)"].press();  // the next command gets its own answer
        rig.loop.runFor(1s);
        EXPECT_FALSE(rig.pduMode);
        EXPECT_EQ(rig.log(), u"DOOR OPEN\r\n" + latin1(header.substr(2)) + c.text +
                                 u"\r\nOK\r\nOK\r\n")
            << show(rig.log());
        EXPECT_EQ(rig.port.writeLog(),
                  "AT+CMGF=0\r|AT+CMGR=4\r|AT+CMGF=1\r|AT+CMGR=4\r|AT+CMGD=4\r|AT+CPMS?\r");
    }
}

TEST(ReadDelete, ClosedPortIsReported) {
    Sms rig;
    rig["cmdSet"].press();
    rig["cmdReadMsg(3)"].press();
    EXPECT_EQ(rig.status(), u"COM Port comm-error! 8012");
    EXPECT_EQ(rig.statusColour(), colours::lightRed);
}

// The counter under Send follows the typing, and goes back when the box is emptied (what
// it says for each text: SmsCounter.CountsInTheCodingTheMessageTakes).
TEST(Counter, FollowsTheTyping) {
    Sms rig;
    EXPECT_EQ(rig["lblCount"].text(), u"0 / 160");
    rig["txtMsg"].takeUserText(Text(75, u'ж'));
    EXPECT_EQ(rig["lblCount"].text(), u"75 / 134, 2 SMS (Unicode)");
    rig["txtMsg"].takeUserText(u"");
    EXPECT_EQ(rig["lblCount"].text(), u"0 / 160");
}

TEST(Clear, EmptiesTheLog) {
    Sms rig;
    rig["cmdClearTB"].press();
    EXPECT_EQ(rig.log(), u"");
    rig.port.receive("line\r\n");
    rig.loop.runFor(1ms);
    rig["cmdClearTB"].press();
    EXPECT_EQ(rig.log(), u"");
}

}  // namespace
