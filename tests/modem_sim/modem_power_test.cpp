// Restarts, a SIM not ready yet or asking for its PIN or PUK, and what the modem says about them on
// its own, on the modem's own clock: each step of a script happens at its time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modem.h"

namespace modem_sim {
namespace {

using Form = Modem::RestartForm;
using Millis = Modem::Millis;

const std::string OK = "\r\nOK\r\n";
const std::string ERROR = "\r\nERROR\r\n";
const std::string PROMPT = "\r\n> ";

// Frames text with CR LF on both sides, as the modem frames each answer line.
std::string line(const std::string& text) {
    return "\r\n" + text + "\r\n";
}
std::string cme(int code) {
    return line("+CME ERROR: " + std::to_string(code));
}

// The lines a SIM800-form restart sends, in order, with the SIM ready.
const std::string kSim800Start =
    line("RDY") + line("+CFUN: 1") + line("+CPIN: READY") + line("Call Ready") + line("SMS Ready");
// The lines sent when the SIM becomes ready after a not-ready phase, a PIN or a PUK, without RDY,
// +CFUN or Call Ready.
const std::string kReadyAgain = line("+CPIN: READY") + line("SMS Ready");
const std::string kSend = "AT+CMGS=\"+381641234567\"\r";
constexpr int kLater = 60'000;  // long after anything a restart or a phase starts

// At `ms`: bytes from the client, a restart, a not-ready phase of `length` ms, or the SIM
// asking for its PUK.
struct Step {
    // The helpers below fill Step by aggregate position, so the member order here must stay as it
    // is.
    enum class What { kFeed, kRestart, kNotReady, kPuk };
    int ms = 0;
    What what = What::kFeed;
    std::string bytes;
    Form form = Form::kSim800;
    int length = 0;
};

Step feed(int ms, std::string bytes) {
    return {ms, Step::What::kFeed, std::move(bytes)};
}
Step restart(int ms, Form form) {
    return {ms, Step::What::kRestart, {}, form};
}
Step not_ready(int ms, int length) {
    return {ms, Step::What::kNotReady, {}, Form::kSim800, length};
}
Step puk(int ms) {
    return {ms, Step::What::kPuk, {}, Form::kSim800, 0};
}

struct Played {
    std::string output;              // every byte the modem sent, in order
    std::vector<std::string> notes;  // the trace, without the ">> " lines
};

// The store starts with one unread message, which is why +CPMS reports 1 used of 30 and a restart
// is seen to keep it. Steps run in list order, each after the clock has been advanced to its ms.
// Timed lines due earlier therefore come out before the step's own.
Played play(const ModemConfig& config, const std::vector<Step>& script) {
    MessageStore store;
    store.add({MessageStatus::kRecUnread, "+381641234567", "26/12/13,10:00:00+04", "hi"});
    Modem modem(config, store);
    Played played;
    // Splits events: notes go into the trace, every other event's text is appended to the output.
    const auto take = [&played](const std::vector<Modem::Event>& events) {
        for (const auto& e : events) {
            if (e.kind == Modem::Event::Kind::kNote) {
                played.notes.push_back(e.text);
            } else {
                played.output += e.text;
            }
        }
    };
    for (const Step& step : script) {
        take(modem.advance(Millis(step.ms)));
        switch (step.what) {
            case Step::What::kFeed:
                take(modem.feed_events(step.bytes));
                break;
            case Step::What::kRestart:
                take(modem.restart(step.form, Millis(step.ms)));
                break;
            case Step::What::kNotReady:
                take(modem.begin_not_ready(Millis(step.length), Millis(step.ms)));
                break;
            case Step::What::kPuk:
                take(modem.ask_puk(Millis(step.ms)));
                break;
        }
    }
    // Twice kLater is past the last feed at kLater + 1000, so every pending timer fires. next_due
    // must then be empty.
    take(modem.advance(Millis(kLater * 2)));
    EXPECT_FALSE(modem.next_due()) << "something still waits";
    return played;
}

// With echo off, the expected output holds only answers until a restart turns echo on again.
ModemConfig echo_off() {
    ModemConfig c;
    c.echo = false;
    return c;
}
// A charset that UCS2 can visibly override. kSettingsAtStart shows 8859-1 coming back after a
// restart.
ModemConfig latin1() {
    ModemConfig c = echo_off();
    c.charset = Charset::kLatin1;
    return c;
}
// Each restart is followed by a 1000 ms not-ready phase, as the trace test's notes show.
ModemConfig not_ready_after_restart() {
    ModemConfig c = echo_off();
    c.not_ready_ms = 1000;
    return c;
}
ModemConfig sim_pin() {
    ModemConfig c = echo_off();
    c.sim_pin = true;
    return c;
}
// Echo stays on, yet the silent case expects no bytes even after AT is fed.
ModemConfig silent() {
    ModemConfig c;
    c.silent = true;
    return c;
}

struct Case {
    const char* name;
    ModemConfig config;
    std::vector<Step> script;
    std::string expected;
};

const std::string kSettings = "AT+CMGF?;+CSCS?;+CSMP?;+CMEE?;+CPMS?;+AOR\r";
// The power-on answers to kSettings for these configs: PDU mode, Latin-1, CMEE off and the one
// preloaded message.
const std::string kSettingsAtStart =
    line("+CMGF: 0") + line("+CSCS: \"8859-1\"") + line("+CSMP: 17,167,0,0") + line("+CMEE: 0") +
    line("+CPMS: \"SM\",1,30,\"SM\",1,30,\"SM\",1,30") + line("+AOR: 11111111") + OK;

// In "a restart drops a body at the prompt", OK answers CMGF=1 and the first PROMPT answers
// AT+CMGS. The CR after "one" asks for another PROMPT, and "half a bo" is lost in the quiet
// restart. Echo is on again, so ATE0 is echoed, and CMGF is back to 0.
const Case kCases[] = {
    {"a SIM800 restart: its lines, power-on settings with echo on, messages and outputs kept",
     latin1(),
     {feed(0, "AT+CMGF=1;+CSCS=\"UCS2\";+CSMP=17,167,0,8;+CMEE=1;+AOH\r"),
      restart(10, Form::kSim800), feed(kLater, kSettings)},
     OK + kSim800Start + kSettings + kSettingsAtStart},
    {"a Quectel restart",
     echo_off(),
     {restart(0, Form::kQuectel), feed(kLater, "AT\r")},
     line("RDY") + line("+QIND: SMS DONE") + "AT\r" + OK},
    {"a quiet restart says nothing",
     latin1(),
     {feed(0, "AT+CMGF=1;+AOH\r"), restart(10, Form::kQuiet), feed(kLater, kSettings)},
     OK + kSettings + kSettingsAtStart},
    {"a restart drops a body at the prompt",
     echo_off(),
     {feed(0, "AT+CMGF=1\r" + kSend + "one\rhalf a bo"), restart(10, Form::kQuiet),
      feed(kLater, "ATE0\rAT+CMGF?\r")},
     OK + PROMPT + PROMPT + "ATE0\r" + OK + line("+CMGF: 0") + OK},
    {"nothing is heard before RDY, SMS commands are refused until SMS Ready",
     echo_off(),
     {restart(0, Form::kSim800), feed(100, "AT\rAT+CMGF=1\r"), feed(600, "AT\rAT+CMGF=1\r"),
      feed(kLater, "AT+CMGF=1\r")},
     line("RDY") + "AT\r" + OK + "AT+CMGF=1\r" + ERROR + line("+CFUN: 1") + line("+CPIN: READY") +
         line("Call Ready") + line("SMS Ready") + "AT+CMGF=1\r" + OK},
    {"a restart during a restart starts again",
     echo_off(),
     {restart(0, Form::kSim800), restart(400, Form::kQuectel), feed(kLater, "AT\r")},
     line("RDY") + line("+QIND: SMS DONE") + "AT\r" + OK},
    {"a silent modem restarts without a word",
     silent(),
     {restart(0, Form::kSim800), feed(kLater, "AT\r")},
     ""},

    // Not ready: SMS commands refused (a bare ERROR, with AT+CMEE the number 14), the rest
    // answered, then the ready lines.
    {"a not-ready phase",
     echo_off(),
     {not_ready(0, 200),
      feed(10,
           "AT+CPIN?\rAT+CMGF=1\rAT+CMEE=1\rAT+CMGF=0\rAT+CMGS=19\rAT+CMGR=1\rAT+CMGL=4\r"
           "AT+CMGD=1\rAT+CSCS?\rAT+CSMP?\rAT+CPMS?\rAT+CPIN=\"1234\"\rAT\rAT+AOH;+AOR\r"),
      feed(300, "AT+CMGF=1;+CPIN?\r")},
     line("+CPIN: NOT READY") + OK + ERROR + OK + cme(14) + cme(14) + cme(14) + cme(14) + cme(14) +
         cme(14) + cme(14) + cme(14) + cme(14) + OK + line("+AOR: 11111111") + OK + kReadyAgain +
         line("+CPIN: READY") + OK},
    {"not ready after each restart with --not-ready",
     not_ready_after_restart(),
     {restart(0, Form::kSim800), feed(1200, "AT+CMGF=1\r"), feed(kLater, "AT+CMGF=1\r")},
     line("RDY") + line("+CFUN: 1") + "AT+CMGF=1\r" + ERROR + line("+CPIN: READY") +
         line("Call Ready") + line("SMS Ready") + "AT+CMGF=1\r" + OK},
    {"a not-ready phase takes the place of a restart's ready lines",
     echo_off(),
     {restart(0, Form::kSim800), not_ready(600, 1000), feed(1200, "AT+CMGF=1\r"),
      feed(kLater, "AT+CMGF=1\r")},
     line("RDY") + "AT+CMGF=1\r" + ERROR + kReadyAgain + "AT+CMGF=1\r" + OK},

    // The SIM's PIN: SMS commands get +CMS ERROR: 311 until it is given, at start and after
    // each restart.
    {"the SIM asks for its PIN",
     sim_pin(),
     {feed(0,
           "AT+CPIN?\rAT+CMGF=1\rAT+CPIN=\"12\"\rAT+CPIN=\"12a4\"\rAT+CMEE=1;+CPIN=123456789\r"
           "AT+CPIN=\"1234\"\r"),
      feed(1000, "AT+CMGF=1;+CPIN?\r"), restart(2000, Form::kSim800),
      feed(kLater, "ATE0\rAT+CPIN?;+CMGF?\rAT+CPIN=87654321\r"), feed(kLater + 1000, "AT+CMGF?\r")},
     line("+CPIN: SIM PIN") + OK + line("+CMS ERROR: 311") + ERROR + ERROR + cme(16) + OK +
         kReadyAgain + line("+CPIN: READY") + OK + line("RDY") + line("+CFUN: 1") +
         line("+CPIN: SIM PIN") + "ATE0\r" + OK + line("+CPIN: SIM PIN") + line("+CMS ERROR: 311") +
         OK + kReadyAgain + line("+CMGF: 0") + OK},
    // The PUK: asked for at once, SMS commands get +CMS ERROR: 316 until it is given with a
    // new PIN; it outlasts a restart, and one that boots asks for it when its SIM would be
    // ready.
    {"the SIM asks for its PUK",
     echo_off(),
     {puk(0),
      feed(100,
           "AT+CPIN?\rAT+CMGF=1\rAT+CPIN=\"1234\"\rAT+CMEE=1;+CPIN=\"1234\"\r"
           "AT+CPIN=\"1234567\",\"1234\"\rAT+CPIN=\"12345678\",\"123\"\r"
           "AT+CPIN=\"12345678\",\"4321\"\r"),
      feed(1000, "AT+CMGF=1;+CPIN?\r")},
     line("+CPIN: SIM PUK") + line("+CPIN: SIM PUK") + OK + line("+CMS ERROR: 316") + ERROR +
         cme(12) + cme(16) + cme(16) + OK + kReadyAgain + line("+CPIN: READY") + OK},
    {"a PUK asked for outlasts a restart",
     echo_off(),
     {puk(0), restart(100, Form::kSim800), feed(kLater, "AT+CPIN?\r")},
     line("+CPIN: SIM PUK") + line("RDY") + line("+CFUN: 1") + line("+CPIN: SIM PUK") +
         "AT+CPIN?\r" + line("+CPIN: SIM PUK") + OK},
    {"a booting module asks for the PUK when its SIM would be ready",
     sim_pin(),
     {restart(0, Form::kSim800), puk(100), feed(kLater, "ATE0\rAT+CPIN=\"1234\"\r")},
     line("RDY") + line("+CFUN: 1") + line("+CPIN: SIM PUK") + "ATE0\r" + OK + ERROR},
    {"a quiet restart asks for the PIN without a word",
     sim_pin(),
     {restart(0, Form::kQuiet), feed(kLater, "AT+CPIN?\r")},
     "AT+CPIN?\r" + line("+CPIN: SIM PIN") + OK},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ModemPower : public testing::TestWithParam<Case> {};

// Compares output bytes only; the trace test checks notes. In the not-ready case, CMGF=1 before
// CMEE=1 gets a bare ERROR. The nine commands after it (CSCS?, CSMP?, CPMS? and CPIN included)
// each get +CME ERROR: 14, while AT, +AOH and +AOR are answered.
TEST_P(ModemPower, Output) {
    EXPECT_EQ(play(GetParam().config, GetParam().script).output, GetParam().expected);
}

// Turns a case's name into a gtest-legal test name, as change_case_name does.
std::string case_name(const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Events, ModemPower, testing::ValuesIn(kCases), case_name);

TEST(ModemPowerTrace, RestartNotReadyReady) {
    // The restart at 10 drops the half-typed body. AT at 100 falls inside the restart and is only
    // noted. The config then adds a 1000 ms not-ready phase, and the explicit phase at kLater
    // lasts 200 ms.
    const Played played =
        play(not_ready_after_restart(),
             {feed(0, "AT+CMGF=1\r" + kSend + "half"), restart(10, Form::kQuectel),
              feed(100, "AT\r"), not_ready(kLater, 200)});
    // The trace writes a received CR as the two characters \r, hence the doubled backslash.
    const std::vector<std::string> expected = {
        "<< AT+CMGF=1\\r",
        "<< AT+CMGS=\"+381641234567\"\\r",
        "<< half",
        "restarted (quectel)",
        "unheard while restarting: AT\\r",
        "not ready for 1000 ms",
        "ready",
        "not ready for 200 ms",
        "ready",
    };
    EXPECT_EQ(played.notes, expected);
}

}  // namespace
}  // namespace modem_sim
