// The modem session without a window: its life as one state, the registry of what the
// modem says unasked, and its conversations (text mode, a message sent, a message read)
// each against a scripted modem, byte strings as real modules send them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "session/modem_session.h"
#include "sms/message_read.h"
#include "sms/message_send.h"
#include "sms/text_mode.h"
#include "support/fake_port.h"
#include "support/virtual_loop.h"

namespace {

using State = ModemSession::State;
using Finding = ModemSession::Finding;

// A session on a virtual clock and a modem that answers as told: each command (with its
// CR) gets its answer 10 ms later; a command not in the script gets OK.
struct Session {
    VirtualLoop loop;
    FakePort port{loop};
    ModemSession session{port, loop};
    std::map<std::string, std::string> script;
    bool echoes = true;
    std::vector<std::string> shown;    // each line as the form shows it, "(quiet)" when left out of the log
    std::vector<std::string> findings;
    std::vector<std::string> losses;

    Session() {
        ModemSession::Events events;
        events.received = [this](const ModemLine& line, Finding finding) {
            shown.push_back(utf8(line.text) + (line.quiet ? " (quiet)" : ""));
            if (finding != Finding::None) findings.push_back(finding == Finding::Found ? "found" : "found again");
        };
        events.deviceLost = [this](bool first) { losses.push_back(first ? "first" : "again"); };
        session.setEvents(std::move(events));
        session.configure(1, u"9600,N,8,1");
        port.board = [this](const std::string& bytes) {
            if (bytes.empty() || bytes.back() != '\r' || bytes.find('\x1a') != std::string::npos) return;
            if (echoes) port.receiveAfter(2ms, bytes);
            const auto it = script.find(bytes);
            port.receiveAfter(10ms, it != script.end() ? it->second : "\r\nOK\r\n");
        };
    }
    // Opens the port and knocks; the modem's OK finds the board.
    void find() {
        session.search(u"OK");
        session.open(u"9600,N,8,1");
        AtCommand knock = atCommand(u"AT", Millis(2000));
        knock.givesWay = true;
        session.channel().ask(std::move(knock));
        loop.runFor(100ms);
    }
    std::string wire() const { return port.wire(); }
};

TEST(Session, TheBoardsLifeIsOneState) {
    Session s;
    EXPECT_EQ(s.session.state(), State::Closed);
    s.find();
    EXPECT_EQ(s.session.state(), State::Found);
    EXPECT_EQ(s.findings, (std::vector<std::string>{"found"}));
    // The device goes away: searched for again; a loss before it is found again is no first.
    s.port.unplug();
    s.loop.runFor(10ms);
    EXPECT_EQ(s.session.state(), State::Resuming);
    s.session.open(u"9600,N,8,1");
    s.port.unplug();
    s.loop.runFor(10ms);
    EXPECT_EQ(s.losses, (std::vector<std::string>{"first", "again"}));
    s.session.open(u"9600,N,8,1");
    s.session.channel().ask(atCommand(u"AT", Millis(2000)));
    s.loop.runFor(100ms);
    EXPECT_EQ(s.session.state(), State::Found);
    EXPECT_EQ(s.findings, (std::vector<std::string>{"found", "found again"}));
    EXPECT_EQ(s.session.lastFinding(), Finding::FoundAgain);
    // A close of a found board: closed; a close while searching: the search goes on.
    bool closed = false;
    s.session.close([&] { closed = true; });
    EXPECT_TRUE(closed);
    EXPECT_EQ(s.session.state(), State::Closed);
    s.session.search(u"OK");
    s.session.open(u"9600,N,8,1");
    s.session.close();
    EXPECT_EQ(s.session.state(), State::Searching);
    s.session.end([] {});
    EXPECT_EQ(s.session.state(), State::Ended);
    EXPECT_TRUE(s.session.ending());
}

// Unsolicited codes go to the part that claimed them, also between a command's echo and
// its result, and the command still gets its own answer; what nobody claims is shown only.
TEST(Session, WhatTheModemSaysUnaskedGoesToWhoeverClaimedIt) {
    Session s;
    s.find();
    std::vector<std::string> claimed;
    s.session.unsolicited().claim(u"+CMTI:", [&](const ModemLine& l) { claimed.push_back(utf8(l.text)); });
    s.session.unsolicited().claim(u"+CMT:", [&](const ModemLine&) {
        // A +CMT header in text mode carries the message on the next line.
        s.session.unsolicited().takeNextLine([&](const ModemLine& l) { claimed.push_back("text: " + utf8(l.text)); });
    });
    std::vector<std::string> answers;
    s.script["AT+CMGD=1\r"] = "\r\n+CMTI: \"SM\",7\r\n\r\nOK\r\n";
    s.session.channel().ask(atCommand(u"AT+CMGD=1", Millis(1000), [&](const AtAnswer& a) {
        answers.push_back(utf8(a.result) + " " + std::to_string(a.lines.size()));
    }));
    s.loop.runFor(100ms);
    s.port.receive("\r\n+CMT: \"+381641234567\",,\"26/12/13,10:05:00+04\"\r\nOK\r\nRING\r\n");
    s.loop.runFor(10ms);
    EXPECT_EQ(claimed, (std::vector<std::string>{"+CMTI: \"SM\",7", "text: OK"}));
    EXPECT_EQ(answers, (std::vector<std::string>{"OK 0"}));
    EXPECT_EQ(s.shown.back(), "RING");  // nobody's: shown and logged only
}

// Text mode is checked once per restart, whatever lines the module says and however they
// fall between the commands; a check the restart cut short, or one refused by a module
// still starting, is asked again.
TEST(TextModeAlone, CheckedOncePerRestart) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> lines;  // ms after the last, bytes
        std::size_t checks;
    };
    const Case cases[] = {
        {"SIM800 all at once", {{0, "\r\nRDY\r\n\r\n+CFUN: 1\r\n\r\n+CPIN: READY\r\n\r\nCall Ready\r\n\r\nSMS Ready\r\n"}}, 1},
        {"SIM800 over seconds", {{0, "\r\nRDY\r\n"}, {1500, "\r\n+CPIN: READY\r\n"}, {3000, "\r\nCall Ready\r\n"},
                                {2000, "\r\nSMS Ready\r\n"}}, 1},
        {"Quectel", {{0, "\r\nRDY\r\n"}, {4000, "\r\n+QIND: SMS DONE\r\n"}}, 1},
        {"a module without RDY", {{0, "\r\nCall Ready\r\n\r\nSMS Ready\r\n"}}, 1},
        {"RDY behind noise", {{0, std::string("\x00\xfe" "RDY\r\n", 7)}}, 1},
        {"three restarts", {{0, "\r\nRDY\r\n\r\nSMS Ready\r\n"}, {1000, "\r\nRDY\r\n\r\nSMS Ready\r\n"},
                            {1000, "\r\nRDY\r\n\r\nSMS Ready\r\n"}}, 3},
        {"a RDY while the check is on its way", {{0, "\r\nRDY\r\n"}, {3, "\r\nRDY\r\n"}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        TextMode textMode(s.session, s.loop, TextMode::Events{[](const Text&) {}, [] {}, [](int) {}, [](bool) {}});
        s.find();
        const std::size_t from = s.wire().size();
        for (const auto& [after, bytes] : c.lines) {
            s.loop.runFor(std::chrono::milliseconds(after));
            s.port.receive(bytes);
        }
        s.loop.runFor(1s);
        const std::string sent = s.wire().substr(from);
        std::size_t checks = 0;
        for (std::size_t at = sent.find("AT+CMGF?\r"); at != std::string::npos; at = sent.find("AT+CMGF?\r", at + 1))
            ++checks;
        EXPECT_EQ(checks, c.checks) << sent;
    }
    // Refused while the module still starts: its next start-up line asks again.
    Session s;
    TextMode textMode(s.session, s.loop, TextMode::Events{[](const Text&) {}, [] {}, [](int) {}, [](bool) {}});
    s.find();
    s.script["AT+CMGF?\r"] = "\r\nERROR\r\n";
    s.port.receive("\r\nRDY\r\n");
    s.loop.runFor(1s);
    s.script["AT+CMGF?\r"] = "\r\n+CMGF: 0\r\n\r\nOK\r\n";
    s.port.receive("\r\nSMS Ready\r\n");
    s.loop.runFor(1s);
    EXPECT_TRUE(s.wire().ends_with("AT+CMGF?\rAT+CMGF?\rAT+CMGF=1\r")) << s.wire();
}

// A message sent against modems as they answer: the bytes on the line and the note, with
// a restart at each step of its way.
TEST(MessageSendAlone, RealModemsAndARestartAtEachStep) {
    struct Case {
        const char* name;
        bool echoes;
        std::string prompt;   // after the send command
        std::string verdict;  // after the body
        std::string wire;     // after the knock
        std::string note;
    };
    const std::string cmd = "AT+CMGS=\"+381641234567\"\r";
    const Case cases[] = {
        {"SIM800, echo on", true, "\r\n> ", "\r\n+CMGS: 12\r\n\r\nOK\r\n", cmd + "hi\x1a\r", "SMS Msg send OK!"},
        {"Quectel, echo off", false, "\r\n> ", "\r\n+CMGS: 3\r\n\r\nOK\r\n", cmd + "hi\x1a\r", "SMS Msg send OK!"},
        {"a refusal before the prompt", true, "\r\n+CMS ERROR: 330\r\n", "", cmd + "\x1b", "SMS Msg send FAILED: +CMS ERROR: 330"},
        {"RDY before the prompt", true, "\r\nRDY\r\n", "", cmd + "\x1b", "SMS Msg send FAILED: RDY"},
        {"SMS Ready at the prompt", true, "\r\n> \r\n\r\nSMS Ready\r\n", "", cmd + "\x1b", "SMS Msg send FAILED: SMS Ready"},
        {"RDY awaiting the verdict", true, "\r\n> ", "\r\nRDY\r\n", cmd + "hi\x1a\r", "SMS Msg send FAILED: RDY"},
        {"refused after the body", true, "\r\n> ", "\r\n+CMS ERROR: 500\r\n", cmd + "hi\x1a\r",
         "SMS Msg send FAILED: +CMS ERROR: 500"},
        {"no verdict in a minute", false, "\r\n> ", "", cmd + "hi\x1a\r",
         "SMS Msg send: no answer from the modem!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.echoes = c.echoes;
        std::vector<std::string> notes;
        MessageSend send(s.session, s.loop,
                         MessageSend::Events{[] {}, [&](const Text& note) { notes.push_back(utf8(note)); },
                                             [](int) {}, nullptr, nullptr});
        s.find();
        s.script[cmd] = c.prompt;
        s.script["\x1b"] = "";
        const std::size_t from = s.wire().size();
        s.port.board = [&s, &c, cmd, base = s.port.board](const std::string& bytes) {
            if (bytes == "hi") return;
            if (bytes == "\x1a\r") {
                if (s.echoes) s.port.receiveAfter(2ms, "hi\x1a\r");
                s.port.receiveAfter(100ms, c.verdict);
                return;
            }
            if (bytes == "\x1b") return;
            base(bytes);
        };
        send.start(u"\"+381641234567\"", u"hi", splitSms(u"hi"));
        s.loop.runFor(62s);
        EXPECT_EQ(s.wire().substr(from), c.wire);
        EXPECT_EQ(notes, std::vector<std::string>{c.note});
        EXPECT_FALSE(send.busy());
    }
}

// A message read alone: its PDU first, quietly, then the modem's own lines, the message's
// lines known whatever they say; a board's line meanwhile is not quiet.
TEST(MessageReadAlone, TheMessagesLinesAreItsOwn) {
    Session s;
    std::vector<std::string> decoded;
    MessageRead read(s.session, MessageRead::Events{[&](const Text& t) { decoded.push_back(utf8(t)); }, [](int) {}});
    s.find();
    // "Ok\r\nOK" in GSM 7-bit, from +381641234567.
    s.script["AT+CMGF=0\r"] = "\r\nOK\r\n\r\nALARM 2\r\n";
    bool pduMode = false;
    s.port.board = [&, base = s.port.board](const std::string& bytes) {
        if (bytes == "AT+CMGF=0\r" || bytes == "AT+CMGF=1\r") pduMode = bytes[8] == '0';
        if (bytes != "AT+CMGR=2\r") return base(bytes);
        s.port.receiveAfter(2ms, bytes);
        s.port.receiveAfter(10ms, pduMode ? "\r\n+CMGR: 1,,25\r\n0791836104000000040C9183611432547600006221310100004006CF7543F15C02\r\n\r\nOK\r\n"
                                          : "\r\n+CMGR: \"REC READ\",\"+381641234567\",,\"26/12/13,10:00:00+04\"\r\nOk\r\nOK\r\n\r\nOK\r\n");
    };
    read.read(2);
    s.loop.runFor(1s);
    EXPECT_FALSE(pduMode);
    EXPECT_EQ(s.shown, (std::vector<std::string>{
                           "AT", "OK",  // the knock
                           "AT+CMGF=0 (quiet)", "OK (quiet)", "ALARM 2", "AT+CMGR=2 (quiet)",
                           "+CMGR: 1,,25 (quiet)",
                           "0791836104000000040C9183611432547600006221310100004006CF7543F15C02 (quiet)",
                           "OK (quiet)", "AT+CMGF=1 (quiet)", "OK (quiet)", "AT+CMGR=2",
                           "+CMGR: \"REC READ\",\"+381641234567\",,\"26/12/13,10:00:00+04\"", "Ok", "OK",
                           "OK"}));
    EXPECT_TRUE(decoded.empty());  // text mode showed it all
}

}  // namespace
