// The AT channel: what each line from the modem is, and one command at a time, each
// handed its own answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/serial_port.h"
#include "channel/at_channel.h"
#include "channel/reply_table.h"
#include "support/fake_port.h"
#include "support/virtual_loop.h"
#include "units/line_framing.h"

namespace {

std::string kindName(LineKind kind) {
    switch (kind) {
        case LineKind::Ok: return "Ok";
        case LineKind::Error: return "Error";
        case LineKind::Prompt: return "Prompt";
        case LineKind::Restart: return "Restart";
        case LineKind::Unsolicited: return "Unsolicited";
        case LineKind::Information: return "Information";
    }
    return "?";
}

// The lines a byte string makes, as the receive path cuts them, and what is left over
// without a line end (where the body prompt stays).
std::vector<Text> linesOf(const std::string& bytes, Text& partial) {
    std::vector<Text> lines;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        Text line;
        rest.remove_prefix(frameBytes(partial, rest, line));
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// Answers recorded by real modules (SIM800L, SIM900, Quectel M95 and EC25, Huawei
// E3372), cut into lines by the receive path, each line classified.
TEST(ReplyTable, RealModemsLines) {
    struct Case {
        std::string bytes;
        std::vector<LineKind> kinds;  // of the lines, then of what is left without a line end
    };
    using K = LineKind;
    const Case cases[] = {
        {"\r\nOK\r\n", {K::Ok}},
        {"AT\r\r\nOK\r\n", {K::Information, K::Ok}},  // echo on: the channel knows the echo
        {"\r\nERROR\r\n", {K::Error}},
        {"\r\n+CMS ERROR: 500\r\n", {K::Error}},
        {"\r\n+CME ERROR: 10\r\n", {K::Error}},
        {"\r\n+CME ERROR: SIM not inserted\r\n", {K::Error}},
        {"\r\nNO CARRIER\r\n", {K::Error}},
        {"\r\nBUSY\r\n", {K::Error}},
        {"\r\nNO ANSWER\r\n", {K::Error}},
        {"\r\nNO DIALTONE\r\n", {K::Error}},
        {"\r\nCOMMAND NOT SUPPORT\r\n", {K::Error}},
        {"\r\nTOO MANY PARAMETERS\r\n", {K::Error}},
        {"\r\n> ", {K::Prompt}},  // left waiting: no line end follows the prompt
        {"\r\n>", {K::Prompt}},   // without its space
        {"\r\n>\r\n", {K::Prompt}},
        {"\r\n+CMGS: 12\r\n\r\nOK\r\n", {K::Information, K::Ok}},
        {"\r\n+CSCS: \"IRA\"\r\n\r\nOK\r\n", {K::Information, K::Ok}},
        {"\r\n+CMGR: \"REC READ\",\"+381641234567\",,\"24/05/01,10:00:00+08\"\r\nHello\r\n\r\nOK\r\n",
         {K::Information, K::Information, K::Ok}},
        // Unsolicited codes, also between a command and its result.
        {"\r\n+CMTI: \"SM\",3\r\n", {K::Unsolicited}},
        {"\r\n+CDSI: \"SM\",1\r\n", {K::Unsolicited}},
        {"\r\nRING\r\n\r\n+CLIP: \"+381641234567\",145,\"\",0,\"\",0\r\n",
         {K::Unsolicited, K::Unsolicited}},
        {"\r\n+CREG: 1\r\n", {K::Unsolicited}},
        {"AT+CMGR=1\r\r\n+CMTI: \"SM\",4\r\n\r\nOK\r\n", {K::Information, K::Unsolicited, K::Ok}},
        // A module starting: SIM800 and Quectel say so, Huawei sticks greet with ^BOOT.
        // Every line a module says as it starts is a restart, one as noise ends too.
        {"\r\nRDY\r\n\r\n+CFUN: 1\r\n\r\n+CPIN: READY\r\n\r\nCall Ready\r\n\r\nSMS Ready\r\n",
         {K::Restart, K::Restart, K::Restart, K::Restart, K::Restart}},
        {"\r\n+QIND: SMS DONE\r\n", {K::Restart}},
        {std::string("\x00\xff" "RDY\r\n", 7), {K::Restart}},
        {"\r\nxRDY\r\n+CPIN: SIM PIN\r\n+CFUN: 0\r\n", {K::Information, K::Unsolicited, K::Unsolicited}},
        {"\r\n^BOOT:12345678,0,0,0,75\r\n\r\n^RSSI:17\r\n", {K::Unsolicited, K::Unsolicited}},
        // Near misses are plain lines.
        {"\r\nOKAY\r\nERRORS\r\nok\r\n>text\r\n", {K::Information, K::Information, K::Information,
                                                    K::Information}},
    };
    for (const Case& c : cases) {
        Text partial;
        std::vector<Text> lines = linesOf(c.bytes, partial);
        if (!partial.empty()) lines.push_back(partial);
        std::vector<std::string> got, want;
        for (const Text& line : lines) got.push_back(kindName(classifyLine(line)));
        for (LineKind kind : c.kinds) want.push_back(kindName(kind));
        EXPECT_EQ(got, want) << c.bytes;
    }
}

TEST(ReplyTable, AnUnsolicitedLookingLineCanAnswerItsOwnCommand) {
    EXPECT_TRUE(answersCommand(u"+CPIN: READY", u"AT+CPIN?"));
    EXPECT_TRUE(answersCommand(u"+CREG: 0,1", u"AT+CREG?"));
    EXPECT_TRUE(answersCommand(u"+CFUN: 1", u"AT+CFUN=1"));
    EXPECT_FALSE(answersCommand(u"+CMTI: \"SM\",3", u"AT+CMGR=1"));
    EXPECT_FALSE(answersCommand(u"+CPIN: READY", u"AT+CPINX?"));
    EXPECT_FALSE(answersCommand(u"RING", u"AT"));
}

TEST(ReplyTable, ErrorNumbersAndTheirMeaning) {
    EXPECT_EQ(errorNumber(u"+CMS ERROR: 322"), 322);
    EXPECT_EQ(errorMeaning(u"+CMS ERROR: 322"), u"memory full");
    EXPECT_EQ(errorMeaning(u"+CME ERROR: 11"), u"SIM PIN required");
    EXPECT_EQ(errorNumber(u"+CME ERROR: SIM not inserted"), -1);
    EXPECT_EQ(errorNumber(u"ERROR"), -1);
    EXPECT_EQ(errorMeaning(u"+CMS ERROR: 999"), u"");
}

// A channel on a virtual clock, writing to a scripted port.
struct Channel {
    VirtualLoop loop;
    FakePort port{loop};
    AtChannel channel{port, loop};
    std::vector<std::string> answers;  // "<command>: <end> <result> [lines]"
    std::vector<ModemLine> seen;       // every line read, with its role

    Channel() {
        port.setCommPort(1);
        port.setPortOpen(true);
    }
    std::vector<std::string> written() const {
        std::vector<std::string> all;
        for (const FakePort::Write& w : port.writes) all.push_back(w.bytes);
        return all;
    }

    AtCommand command(const char* text, Millis patience = Millis(1000)) {
        return atCommand(latin1(text), patience, [this, text = std::string(text)](const AtAnswer& a) {
            static const char* ends[] = {"ok",          "error",        "restart",     "no answer",
                                         "port closed", "write failed", "superseded"};
            std::string s = text + ": " + ends[static_cast<int>(a.end)];
            if (!a.result.empty()) s += " " + utf8(a.result);
            for (const Text& line : a.lines) s += " [" + utf8(line) + "]";
            answers.push_back(s);
        });
    }
    void receive(std::initializer_list<Text> lines) {
        for (const Text& text : lines) {
            ModemLine line = readModemLine(text);
            channel.read(line);
            seen.push_back(line);
            channel.deliver();
        }
    }
    void partial(const char16_t* text) {
        channel.readPartial(text);
        channel.deliver();
    }
};

TEST(AtChannel, OneCommandAtATimeEachWithItsOwnAnswer) {
    Channel c;
    c.channel.ask(c.command("AT+CMGR=1"));
    c.channel.ask(c.command("AT+CMGD=2"));
    EXPECT_EQ(c.written(), (std::vector<std::string>{"AT+CMGR=1\r"}));  // the second waits
    EXPECT_TRUE(c.channel.busy());
    // The echo, an unsolicited code and the answer's own lines, then the result.
    c.receive({u"AT+CMGR=1", u"+CMGR: \"REC READ\",\"+381\"", u"RING", u"Hello", u"OK"});
    EXPECT_EQ(c.written(), (std::vector<std::string>{"AT+CMGR=1\r", "AT+CMGD=2\r"}));
    c.receive({u"+CMS ERROR: 321"});
    EXPECT_EQ(c.answers, (std::vector<std::string>{
                             "AT+CMGR=1: ok OK [+CMGR: \"REC READ\",\"+381\"] [Hello]",
                             "AT+CMGD=2: error +CMS ERROR: 321"}));
    EXPECT_TRUE(c.channel.idle());
    c.receive({u"OK"});  // answers nothing asked: only shown and logged
    EXPECT_EQ(c.answers.size(), 2u);
}

// A command whose patience is spent may still be answered: before the next command a
// bare AT makes sure the modem has finished, and a late answer before its echo is
// nobody's. The AT's own echo and result are quiet.
TEST(AtChannel, APatienceSpentLetsTheNextCommandGoOnceTheModemHasFinished) {
    Channel c;
    c.channel.ask(c.command("AT+CMGF=1"));
    c.receive({u"AT+CMGF=1", u"OK"});  // this modem echoes
    c.channel.ask(c.command("AT+O1H", Millis(1000)));
    c.channel.ask(c.command("AT+AOR"));
    c.loop.runFor(999ms);
    EXPECT_EQ(c.written().size(), 2u);
    c.loop.runFor(1ms);
    EXPECT_EQ(c.written(), (std::vector<std::string>{"AT+CMGF=1\r", "AT+O1H\r", "AT\r"}));
    c.receive({u"AT+O1H", u"+CME ERROR: 3", u"AT", u"OK"});
    EXPECT_EQ(c.written().back(), "AT+AOR\r");
    c.receive({u"AT+AOR", u"OK"});
    EXPECT_EQ(c.answers, (std::vector<std::string>{"AT+CMGF=1: ok OK", "AT+O1H: no answer",
                                                   "AT+AOR: ok OK"}));
    std::vector<std::string> roles;
    for (const ModemLine& line : c.seen)
        roles.push_back(utf8(line.text) + (line.role == ModemLine::Role::Unasked ? " nobody's" : "") +
                        (line.quiet ? " quiet" : ""));
    EXPECT_EQ(roles, (std::vector<std::string>{"AT+CMGF=1", "OK", "AT+O1H nobody's",
                                               "+CME ERROR: 3 nobody's", "AT quiet", "OK quiet",
                                               "AT+AOR", "OK"}));
    // An AT that is not answered either lets the next command go.
    c.channel.ask(c.command("AT+O2H", Millis(1000)));
    c.channel.ask(c.command("AT+AOR"));
    c.loop.runFor(2001ms);
    EXPECT_EQ(c.written().back(), "AT+AOR\r");
}

TEST(AtChannel, AKnockGivesWayAndCountsTheBoardsLineAsOk) {
    Channel c;
    AtCommand knock = c.command("AT");
    knock.givesWay = true;
    knock.alsoOk = u"BOARD-7";
    c.channel.ask(knock);
    EXPECT_FALSE(c.channel.busy());  // nothing waits behind a knock
    c.channel.ask(c.command("AT+CMGR=2"));  // goes out at once
    EXPECT_EQ(c.written(), (std::vector<std::string>{"AT\r", "AT+CMGR=2\r"}));
    c.receive({u"OK"});
    c.channel.ask(knock);
    c.receive({u"BOARD-7"});
    EXPECT_EQ(c.answers, (std::vector<std::string>{"AT: superseded", "AT+CMGR=2: ok OK",
                                                   "AT: ok BOARD-7"}));
}

// A command that takes a body: nothing but a refusal answers it before the prompt, and
// the verdict comes after the body.
TEST(AtChannel, TheBodyPromptAndTheVerdict) {
    Channel c;
    int prompts = 0;
    AtCommand send = c.command("AT+CMGS=\"+381\"", Millis(10000));
    send.prompted = [&] { ++prompts; };
    c.channel.ask(send);
    c.channel.ask(c.command("AT+CMGR=1"));  // a Read pressed meanwhile
    c.receive({u"OK"});
    c.partial(u"> ");
    c.partial(u"> ");  // the same prompt, told once
    c.receive({u"> ", u"RING"});   // ended by an unsolicited line: still the same prompt
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(c.answers.empty());
    c.channel.writeBody(u"hi", Millis(60000));
    c.receive({u"+CMGS: 7", u"OK"});
    EXPECT_EQ(c.written(), (std::vector<std::string>{"AT+CMGS=\"+381\"\r", "hi", "\x1a\r",
                                                   "AT+CMGR=1\r"}));
    EXPECT_EQ(c.answers, (std::vector<std::string>{"AT+CMGS=\"+381\": ok OK [+CMGS: 7]"}));

    Channel refused;
    send = refused.command("AT+CMGS=\"+381\"");
    send.prompted = [&] { ++prompts; };
    refused.channel.ask(send);
    refused.receive({u"+CMS ERROR: 304"});
    EXPECT_EQ(refused.answers, (std::vector<std::string>{"AT+CMGS=\"+381\": error +CMS ERROR: 304"}));
}

// After the prompt, a result or a restart means the modem no longer waits for the body:
// the command ends there, as a failure that names the line.
TEST(AtChannel, AResultOrARestartAfterThePromptEndsTheWait) {
    const Text lines[] = {u"+CMS ERROR: 500", u"ERROR", u"OK", u"RDY", u"SMS Ready",
                          u"+CPIN: READY", Text(u"\x00\xffRDY", 5)};
    for (const Text& line : lines) {
        Channel c;
        AtCommand send = c.command("AT+CMGS=\"+381\"");
        send.prompted = [] {};
        c.channel.ask(send);
        c.partial(u"> ");
        c.receive({line});
        const std::string end = classifyLine(line) == LineKind::Restart ? "restart " : "error ";
        EXPECT_EQ(c.answers, (std::vector<std::string>{"AT+CMGS=\"+381\": " + end + utf8(line)}));
    }
}

// A modem that echoes the command echoes the body too, line by line behind its prompts,
// perhaps with the Ctrl-Z. Lines that are the echo of what was written are never the
// verdict, whatever they read; a modem that does not echo gives its verdict at once.
TEST(AtChannel, TheBodysEchoIsNeverTheVerdict) {
    struct Case {
        const char* name;
        bool echoes;
        const char16_t* body;
        std::vector<const char16_t*> after;  // lines after the body
        std::string answer;
    };
    const std::string cmd = "AT+CMGS=\"+381\": ";
    const Case cases[] = {
        {"a body OK, refused", true, u"OK", {u"OK", u"+CMS ERROR: 500"}, cmd + "error +CMS ERROR: 500"},
        {"a body ERROR, sent", true, u"ERROR", {u"ERROR", u"+CMGS: 11", u"OK"},
         cmd + "ok OK [+CMGS: 11]"},
        {"lines behind prompts", true, u"first\rOK\rlast", {u"> first", u"> OK", u"> last", u"+CMS ERROR: 500"},
         cmd + "error +CMS ERROR: 500"},
        {"CR LF inside, refused", true, u"first\r\nOK\r\nlast",
         {u"first", u"OK", u"last", u"+CMS ERROR: 500"}, cmd + "error +CMS ERROR: 500"},
        {"the Ctrl-Z echoed", true, u"OK", {u"OK\x1a", u"+CMS ERROR: 500"}, cmd + "error +CMS ERROR: 500"},
        {"no echo", false, u"OK", {u"OK"}, cmd + "ok OK"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Channel c;
        AtCommand send = c.command("AT+CMGS=\"+381\"");
        send.prompted = [] {};
        c.channel.ask(send);
        if (k.echoes) c.receive({u"AT+CMGS=\"+381\""});
        c.partial(u"> ");
        c.receive({u"RING"});  // uses up the prompt's line: the echo comes on lines of its own
        c.channel.writeBody(k.body, Millis(60000));
        for (const char16_t* line : k.after) c.receive({line});
        EXPECT_EQ(c.answers, (std::vector<std::string>{k.answer}));
    }
}

// A modem left at the prompt by an earlier program prompts for a body when it gets a
// command: ESC takes it back, once, and the command waits on for its answer.
TEST(AtChannel, APromptForACommandThatTakesNoBodyGetsEsc) {
    Channel c;
    c.channel.ask(c.command("AT"));
    c.partial(u"> ");
    c.receive({u"> "});
    EXPECT_EQ(c.written(), (std::vector<std::string>{"AT\r", "\x1b"}));
    c.receive({u"OK"});
    EXPECT_EQ(c.answers, (std::vector<std::string>{"AT: ok OK"}));
}

TEST(AtChannel, AClosedPortEndsEverythingAndAFailedWriteIsSaid) {
    Channel c;
    c.channel.ask(c.command("AT+CMGR=1"));
    c.channel.ask(c.command("AT+CMGR=2"));
    bool idle = false;
    c.channel.whenIdle([&] { idle = true; });
    c.port.setPortOpen(false);
    c.channel.portClosed();
    EXPECT_TRUE(idle);
    c.channel.ask(c.command("AT+CMGR=3"));
    EXPECT_EQ(c.answers, (std::vector<std::string>{"AT+CMGR=1: port closed",
                                                   "AT+CMGR=2: port closed",
                                                   "AT+CMGR=3: write failed"}));
    EXPECT_TRUE(c.channel.idle());
}

}  // namespace
