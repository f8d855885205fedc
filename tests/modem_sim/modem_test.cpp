// The command interpreter: bytes in, bytes out, for each command the board's clients use.
#include "modem.h"

#include <gtest/gtest.h>

#include "concatenation.h"
#include "pdu.h"

#include <algorithm>
#include <string>
#include <vector>

namespace modem_sim {
namespace {

// Each expected output is built by joining these pieces, so any change in the modem's CR LF
// framing shows up in every case. The prompt has no closing CR LF because the body follows it on
// the same line.
const std::string OK = "\r\nOK\r\n";
const std::string ERROR = "\r\nERROR\r\n";
const std::string PROMPT = "\r\n> ";

// Wraps one information line in CR LF on both sides. A multi-line result such as a +CMGL list is
// passed in whole with its inner CR LF already written, so only the outer pair comes from here.
std::string info(const std::string& text) {
    return "\r\n" + text + "\r\n";
}
// Builds the +CMS ERROR answer for a code. For example, cms(321) gives "\r\n+CMS ERROR: 321\r\n".
// Unlike ERROR, it carries the code the modem chose.
std::string cms(int code) {
    return "\r\n+CMS ERROR: " + std::to_string(code) + "\r\n";
}
// The whole success answer to a send: the +CMGS line with its reference, then OK. In a fresh modem
// the first send gives sent(1), because the cases show references counting up from 1.
std::string sent(int reference) {
    return info("+CMGS: " + std::to_string(reference)) + OK;
}

// Every field not named here keeps ModemConfig's default. The lambdas below then change one more
// field at a time, so each constant differs from config(true) or config(false) only where its name
// says.
ModemConfig config(bool echo, std::string ident = {}, bool fail_send = false, bool silent = false) {
    ModemConfig c;
    c.echo = echo;
    c.ident = std::move(ident);
    c.fail_send = fail_send;
    c.silent = silent;
    return c;
}

const ModemConfig kEchoOn = config(true);
const ModemConfig kEchoOff = config(false);
const ModemConfig kIdent = config(false, "PCSMS-BOARD 2.1");
const ModemConfig kFailSend = config(false, {}, true);
// Echo stays on here so that "silent answers and echoes nothing" shows that silent suppresses echo
// as well as answers.
const ModemConfig kSilent = config(true, {}, false, true);
// An immediately invoked lambda lets a field that config() does not take be set while the constant
// stays const.
const ModemConfig kEchoCtrlZ = [] {
    ModemConfig c = config(true);
    c.echo_ctrl_z = true;
    return c;
}();
const ModemConfig kOkOnly = [] {
    ModemConfig c = config(false);
    c.ok_without_reference = true;
    return c;
}();
// Takes its argument by value and returns the copy with keep_sent set. kKeepSent and
// kKeepSentFailing therefore differ from kEchoOff and kFailSend in that one field.
ModemConfig keeping(ModemConfig c) {
    c.keep_sent = true;
    return c;
}
// Three sets without kLatin1. The cases expect AT+CSCS=? to list exactly these, in this order, and
// AT+CSCS="8859-1" to get ERROR.
const ModemConfig kNoLatin1 = [] {
    ModemConfig c = config(false);
    c.charsets = {Charset::kIra, Charset::kGsm, Charset::kUcs2};
    return c;
}();
// Namespace-scope objects in one file are initialised in order of definition, so kEchoOff and
// kFailSend exist before these copy them. Moving these lines above them would copy objects not yet
// built.
const ModemConfig kKeepSent = keeping(kEchoOff);
const ModemConfig kKeepSentFailing = keeping(kFailSend);

// Ends in CR so the modem answers with a prompt. Cases append a body and then Ctrl-Z (\x1a) to
// send or ESC (\x1b) to cancel.
const std::string kSend = "AT+CMGS=\"+381641234567\"\r";
// "hello" to +381641234567, as gammu sends it.
const std::string kHelloPdu = "079183610400000011000C918361143254760000FF05E8329BFD06";
// How a text mode read shows slot 1 of sample_store after its status: the quoted number, an empty
// field, the timestamp, then the text on a line of its own. Both +CMGR and +CMGL expectations
// reuse it.
const std::string kMessage1 = "\"+381641234567\",,\"26/12/13,10:00:00+04\"\r\nHello from the board";
// Not GSM 7-bit, so a UCS2 message: its text reads as the hex of its octets.
const std::string kMessage3 = "\"+381601112222\",,\"26/01/02,03:04:05-08\"\r\n01060061006F002020AC";
// "+381641234567" and "Здраво, čćšžđ!" as UCS2 hex.
const std::string kUcs2Number = "002B003300380031003600340031003200330034003500360037";
const std::string kUcs2Text = "04170434044004300432043E002C0020010D01070161017E01110021";
// "hello" to +381641234567 as a kept copy: an SMS-SUBMIT with a relative validity period.
const std::string kKeptHelloPdu = "079183610400000011000C918361143254760000A705E8329BFD06";

// Slot 1 unread, slot 2 empty, slot 3 read.
MessageStore sample_store() {
    // Each run gets a store built anew, so a case that deletes or marks a message read cannot
    // change the next case's starting slots.
    MessageStore store;
    store.add({MessageStatus::kRecUnread, "+381641234567", "26/12/13,10:00:00+04",
               "Hello from the board"});
    store.add({MessageStatus::kRecUnread, "+381600000000", "26/12/13,10:00:00+04", "gone"});
    store.add({MessageStatus::kRecRead, "+381601112222", "26/01/02,03:04:05-08", "Ćao €"});
    // Adding and then erasing, rather than adding two messages, leaves a gap at slot 2 while slot
    // 3 keeps its index. Listings must skip the gap, and a kept copy lands in it as the first free
    // slot.
    store.erase(2);
    return store;
}

// One row of kCases: the name that also names the test, the configuration, the bytes fed in, and
// every byte expected out, echo included.
struct Case {
    const char* name;
    ModemConfig config;
    std::string input;
    std::string expected;
};

// What the modem answers to the whole input, and to the same input a byte at a time.
struct Exchange {
    std::string output;
    // The lines take_trace hands over, with control bytes written escaped, as kTraceCases spells
    // them out.
    std::vector<std::string> trace;
};

// A fresh modem is fed the input in one call. In braced initialisation the clauses are evaluated
// left to right, so feed has run before take_trace collects what it produced.
Exchange run_whole(const ModemConfig& config, const std::string& input) {
    Modem modem(config, sample_store());
    Exchange run{modem.feed(input), modem.take_trace()};
    return run;
}

// Feeds one byte per call and drains the trace after each. Matching run_whole means the
// interpreter keeps its state between calls, and no result depends on where input is split, for
// example between a body and its Ctrl-Z.
Exchange run_bytewise(const ModemConfig& config, const std::string& input) {
    Modem modem(config, sample_store());
    Exchange run;
    for (char c : input) {
        run.output += modem.feed(std::string(1, c));
        for (auto& line : modem.take_trace()) run.trace.push_back(std::move(line));
    }
    return run;
}

// Each row runs on a fresh sample_store. The comment lines group the rows by command; the order of
// rows has no effect.
const Case kCases[] = {
    // Echo and line handling.
    {"echo is on by default", kEchoOn, "AT\r", "AT\r" + OK},
    {"line feeds are neither echoed nor commands", kEchoOn, "AT\r\nAT\r\n",
     "AT\r" + OK + "AT\r" + OK},
    {"ATE0 stops echo from the next line", kEchoOn, "ATE0\rAT\r", "ATE0\r" + OK + OK},
    {"ATE1 starts echo", kEchoOff, "ATE1\rAT\r", OK + "AT\r" + OK},
    {"ATZ restores echo and PDU mode", kEchoOn, "ATE0\rAT+CMGF=1\rATZ\rAT+CMGF?\r",
     "ATE0\r" + OK + OK + OK + "AT+CMGF?\r" + info("+CMGF: 0") + OK},
    {"backspace removes the last character", kEchoOff, "AT+CMGG\bF?\r", info("+CMGF: 0") + OK},
    {"an empty line gets no answer", kEchoOff, "\r\r", ""},
    {"bytes sent to flush the line before AT are skipped", kEchoOff,
     "\x1b\r\x1a"
     "AT\r",
     OK},
    {"silent answers and echoes nothing", kSilent, "AT\rAT+CMGF?\r", ""},
    {"a line over the limit is refused and the next one works", kEchoOff,
     "AT" + std::string(Modem::kMaxLine, 'E') + "\rAT\r", ERROR + OK},

    // AT, ident, command syntax.
    {"AT answers OK", kEchoOff, "AT\r", OK},
    {"prefix and names in any case", kEchoOff, "at\raT+cmgf?\r", OK + info("+CMGF: 0") + OK},
    {"ident replaces OK for a bare AT only", kIdent, "AT\rAT+CMGF?\r",
     info("PCSMS-BOARD 2.1") + info("+CMGF: 0") + OK},
    {"several commands on one line", kEchoOff, "ATE0V1+CMGF=1;+CMGF?\r", info("+CMGF: 1") + OK},
    {"an error stops the rest of the line", kEchoOff, "AT+CMGF=1;+NOPE;+CMGF=0\rAT+CMGF?\r",
     ERROR + info("+CMGF: 1") + OK},
    {"unknown commands get ERROR", kEchoOff, "AT+FOO\rHELLO\rAT+CMGF\rATV0\r",
     ERROR + ERROR + ERROR + ERROR},

    // Message format.
    {"CMGF set and read", kEchoOff, "AT+CMGF=1\rAT+CMGF?\rAT+CMGF=0\rAT+CMGF?\r",
     OK + info("+CMGF: 1") + OK + OK + info("+CMGF: 0") + OK},
    {"CMGF out of range", kEchoOff, "AT+CMGF=2\rAT+CMGF=\r", ERROR + ERROR},

    // Sending in text mode.
    {"text mode send", kEchoOff,
     "AT+CMGF=1\r" + kSend +
         "hello\x1a"
         "AT\r",
     OK + PROMPT + sent(1) + OK},
    {"message references count up", kEchoOff, "AT+CMGF=1\r" + kSend + "a\x1a" + kSend + "b\x1a",
     OK + PROMPT + sent(1) + PROMPT + sent(2)},
    {"body is echoed, Ctrl-Z is not", kEchoOn, "AT+CMGF=1\r" + kSend + "hi\x1a",
     "AT+CMGF=1\r" + OK + kSend + PROMPT + "hi" + sent(1)},
    {"each body line gets a prompt", kEchoOff, "AT+CMGF=1\r" + kSend + "one\rtwo\x1a",
     OK + PROMPT + PROMPT + sent(1)},
    {"ESC cancels and uses no reference", kEchoOff,
     "AT+CMGF=1\r" + kSend + "hello\x1b" + kSend + "x\x1a", OK + PROMPT + OK + PROMPT + sent(1)},
    {"fail-send refuses the message", kFailSend, "AT+CMGF=1\r" + kSend + "hello\x1a",
     OK + PROMPT + cms(500)},
    {"text mode wants a number, quoted or not", kEchoOff,
     "AT+CMGF=1\rAT+CMGS=\"12ab\"\rAT+CMGS=12ab\rAT+CMGS=\"\"\r",
     OK + cms(305) + cms(305) + cms(305)},
    {"the number may come unquoted", kEchoOff, "AT+CMGF=1\rAT+CMGS=+381641234567\rhi\x1a",
     OK + PROMPT + sent(1)},
    {"echo-ctrl-z echoes the Ctrl-Z before the answer, not an ESC", kEchoCtrlZ,
     "AT+CMGF=1\r" + kSend + "x\x1b" + kSend + "hi\x1a",
     "AT+CMGF=1\r" + OK + kSend + PROMPT + "x" + OK + kSend + PROMPT + "hi\x1a" + sent(1)},
    {"echo-ctrl-z echoes nothing with echo off", kEchoCtrlZ, "ATE0\rAT+CMGF=1\r" + kSend + "hi\x1a",
     "ATE0\r" + OK + OK + PROMPT + sent(1)},
    {"ok-without-reference answers a bare OK in both modes", kOkOnly,
     "AT+CMGF=1\r" + kSend + "a\x1a" + "AT+CMGF=0\rAT+CMGS=19\r" + kHelloPdu + "\x1a",
     OK + PROMPT + OK + OK + PROMPT + OK},
    {"UCS2 number and body with data coding 8", kEchoOff,
     "AT+CMGF=1;+CSCS=\"UCS2\";+CSMP=17,167,0,8\rAT+CMGS=\"" + kUcs2Number + "\"\r" + kUcs2Text +
         "\x1a",
     OK + PROMPT + sent(1)},
    {"a body that is not hex where hex is due", kEchoOff,
     "AT+CMGF=1;+CSMP=,,,8\r" + kSend + "hello\x1a" + kSend + "00E\x1a" + kSend + "00E900\x1a" +
         "AT+CSCS=\"UCS2\";+CSMP=,,,0\rAT+CMGS=\"0031\"\rZZ00\x1a" + "AT+CMGS=\"0031\"\r0031\x1a",
     OK + PROMPT + cms(304) + PROMPT + cms(304) + PROMPT + cms(304) + OK + PROMPT + cms(304) +
         PROMPT + sent(1)},
    {"the body must follow the prompt", kEchoOff, "AT+CMGF=1\rAT+CMGS=\"1\";+CMGF?\rAT\r",
     OK + ERROR + OK},
    {"a body over the limit is refused", kEchoOff,
     "AT+CMGF=1\r" + kSend + std::string(Modem::kMaxBody + 1, 'x') +
         "\x1a"
         "AT\r",
     OK + PROMPT + cms(305) + OK},

    // Kept copies of messages sent (--keep-sent): "STO SENT" in the first free slot.
    {"a sent message is kept in the first free slot", kKeepSent,
     "AT+CMGF=1\r" + kSend + "hello\x1a" + "AT+CMGL=\"STO SENT\"\rAT+CMGR=2\rAT+CMGL=\"ALL\"\r",
     OK + PROMPT + sent(1) + info("+CMGL: 2,\"STO SENT\",\"+381641234567\",,\r\nhello") + OK +
         info("+CMGR: \"STO SENT\",\"+381641234567\"\r\nhello") + OK +
         info("+CMGL: 1,\"REC UNREAD\"," + kMessage1 +
              "\r\n+CMGL: 2,\"STO SENT\",\"+381641234567\",,\r\nhello\r\n+CMGL: 3,\"REC READ\"," +
              kMessage3) +
         OK},
    {"a kept UCS2 message reads as its hex with data coding 8, the header as a sent one's",
     kKeepSent,
     "AT+CMGF=1;+CSCS=\"UCS2\";+CSMP=17,167,0,8\rAT+CMGS=\"" + kUcs2Number + "\"\r" + kUcs2Text +
         "\x1a" + "AT+CSCS=\"IRA\";+CSMP=17,167,0,0;+CSDH=1\rAT+CMGR=2\r" +
         "AT+CMGL=\"STO SENT\"\r",
     OK + PROMPT + sent(1) + OK +
         info("+CMGR: \"STO SENT\",\"+381641234567\",,145,17,0,8,167,\"+381640000000\",145,28"
              "\r\n" +
              kUcs2Text) +
         OK + info("+CMGL: 2,\"STO SENT\",\"+381641234567\",,,145,28\r\n" + kUcs2Text) + OK},
    {"a kept message in the UCS2 character set", kKeepSent,
     "AT+CMGF=1\r" + kSend + "hi\x1a" + "AT+CSCS=\"UCS2\"\rAT+CMGR=2\r",
     OK + PROMPT + sent(1) + OK + info("+CMGR: \"STO SENT\",\"" + kUcs2Number + "\"\r\n00680069") +
         OK},
    {"a PDU mode send is kept and reads as an SMS-SUBMIT, stat 3", kKeepSent,
     "AT+CMGS=19\r" + kHelloPdu + "\x1a" + "AT+CMGL=3\rAT+CMGR=2\r",
     PROMPT + sent(1) + info("+CMGL: 2,3,,19\r\n" + kKeptHelloPdu) + OK +
         info("+CMGR: 3,,19\r\n" + kKeptHelloPdu) + OK},
    {"cancelled, refused, broken and 8-bit messages are not kept", kKeepSent,
     "AT+CMGF=1\r" + kSend + "hello\x1b" + kSend + std::string(Modem::kMaxBody + 1, 'x') +
         "\x1a"
         "AT+CSMP=,,,4\r" +
         kSend + "C0FFEE\x1a" + "AT+CMGF=0\rAT+CMGS=18\r" + kHelloPdu + "\x1a" +
         "AT+CMGF=1\rAT+CMGL=\"STO SENT\"\r",
     OK + PROMPT + OK + PROMPT + cms(305) + OK + PROMPT + sent(1) + OK + PROMPT + cms(304) + OK +
         OK},
    {"a message the network refuses is not kept", kKeepSentFailing,
     "AT+CMGF=1\r" + kSend + "hello\x1a" + "AT+CMGL=\"STO SENT\"\r", OK + PROMPT + cms(500) + OK},
    {"without keep-sent nothing is kept", kEchoOff,
     "AT+CMGF=1\r" + kSend + "hello\x1a" + "AT+CMGL=\"STO SENT\"\r", OK + PROMPT + sent(1) + OK},
    {"CMGD 1,2 deletes kept messages with the read ones", kKeepSent,
     "AT+CMGF=1\r" + kSend + "hello\x1a" + "AT+CMGD=1,2\rAT+CMGL=\"ALL\"\r",
     OK + PROMPT + sent(1) + OK + info("+CMGL: 1,\"REC UNREAD\"," + kMessage1) + OK},

    // Sending in PDU mode.
    {"PDU mode send", kEchoOff, "AT+CMGS=19\r" + kHelloPdu + "\x1a", PROMPT + sent(1)},
    {"PDU with a wrong length is refused", kEchoOff, "AT+CMGS=18\r" + kHelloPdu + "\x1a",
     PROMPT + cms(304)},
    {"PDU mode wants a length", kEchoOff, "AT+CMGS=\"+381641234567\"\r", cms(304)},

    // Text mode parameters.
    {"CSMP at start", kEchoOff, "AT+CSMP?\r", info("+CSMP: 17,167,0,0") + OK},
    {"CSMP set, partly set, back on ATZ", kEchoOff,
     "AT+CSMP=17,167,0,8\rAT+CSMP?\rAT+CSMP=49,,,0\rAT+CSMP?\rAT+CSMP=,,,8\rATZ\rAT+CSMP?\r",
     OK + info("+CSMP: 17,167,0,8") + OK + OK + info("+CSMP: 49,167,0,0") + OK + OK + OK +
         info("+CSMP: 17,167,0,0") + OK},
    {"CSMP refuses bad values and keeps all four", kEchoOff,
     "AT+CSMP=49,167,0,256\rAT+CSMP=x\rAT+CSMP=1,2,3,4,5\rAT+CSMP?\r",
     cms(305) + cms(305) + ERROR + info("+CSMP: 17,167,0,0") + OK},
    {"CSCS lists its character sets", kEchoOff, "AT+CSCS=?\rAT+CSCS=\"UTF-8\"\r",
     info("+CSCS: (\"IRA\",\"GSM\",\"UCS2\",\"8859-1\")") + OK + ERROR},
    {"a module without 8859-1 neither lists nor takes it", kNoLatin1,
     "AT+CSCS=?\rAT+CSCS=\"8859-1\"\rAT+CSCS?\rAT+CSCS=\"ucs2\"\rAT+CSCS?\r",
     info("+CSCS: (\"IRA\",\"GSM\",\"UCS2\")") + OK + ERROR + info("+CSCS: \"IRA\"") + OK + OK +
         info("+CSCS: \"UCS2\"") + OK},
    {"CHUP and its test form answer OK", kEchoOff, "AT+CHUP=?\rAT+CHUP\rAT+CHUP?\r",
     OK + OK + ERROR},

    // Reading, listing, deleting.
    {"CMGR shows a message and marks it read", kEchoOff, "AT+CMGF=1\rAT+CMGR=1\rAT+CMGR=1\r",
     OK + info("+CMGR: \"REC UNREAD\"," + kMessage1) + OK +
         info("+CMGR: \"REC READ\"," + kMessage1) + OK},
    {"CMGR of an empty or missing index", kEchoOff, "AT+CMGF=1\rAT+CMGR=2\rAT+CMGR=31\r",
     OK + cms(321) + cms(321)},
    {"CMGR in PDU mode", kEchoOff, "AT+CMGR=1\r",
     info("+CMGR: 0,,37\r\n0791836104000000040C9183611432547600006221310100004014C8329BFD0699E5EF"
          "36888E2E83C4EFB09C0C") +
         OK},
    {"CMGR in the UCS2 character set", kEchoOff, "AT+CMGF=1\rAT+CSCS=\"UCS2\"\rAT+CMGR=3\r",
     OK + OK +
         info("+CMGR: \"REC READ\",\"002B003300380031003600300031003100310032003200320032\",,"
              "\"26/01/02,03:04:05-08\"\r\n01060061006F002020AC") +
         OK},
    {"a UCS2 message reads as hex in IRA; CSDH shows data coding 8 and its octets", kEchoOff,
     "AT+CMGF=1;+CSDH=1\rAT+CMGR=3\rAT+CMGL=\"REC READ\"\r",
     OK +
         info("+CMGR: \"REC READ\",\"+381601112222\",,\"26/01/02,03:04:05-08\",145,4,0,8,"
              "\"+381640000000\",145,10\r\n01060061006F002020AC") +
         OK +
         info("+CMGL: 3,\"REC READ\",\"+381601112222\",,\"26/01/02,03:04:05-08\",145,10\r\n"
              "01060061006F002020AC") +
         OK},
    {"CMGD deletes one message", kEchoOff, "AT+CMGF=1\rAT+CMGD=1\rAT+CMGR=1\rAT+CMGR=3\r",
     OK + OK + cms(321) + info("+CMGR: \"REC READ\"," + kMessage3) + OK},
    {"CMGD 1,4 deletes all", kEchoOff, "AT+CMGF=1\rAT+CMGD=1,4\rAT+CMGL=\"ALL\"\r", OK + OK + OK},
    {"CMGD 1,1 deletes the read ones", kEchoOff, "AT+CMGF=1\rAT+CMGD=1,1\rAT+CMGL=\"ALL\"\r",
     OK + OK + info("+CMGL: 1,\"REC UNREAD\"," + kMessage1) + OK},
    {"CMGD of an index out of range", kEchoOff, "AT+CMGD=0\rAT+CMGD=31\r", cms(321) + cms(321)},
    {"CMGL ALL lists every message", kEchoOff, "AT+CMGF=1\rAT+CMGL=\"ALL\"\r",
     OK + info("+CMGL: 1,\"REC UNREAD\"," + kMessage1 + "\r\n+CMGL: 3,\"REC READ\"," + kMessage3) +
         OK},
    {"CMGL without a status lists unread ones once", kEchoOff, "AT+CMGF=1\rAT+CMGL\rAT+CMGL\r",
     OK + info("+CMGL: 1,\"REC UNREAD\"," + kMessage1) + OK + OK},

    // The board's outputs.
    {"all outputs on", kEchoOff, "AT+AOH\rAT+AOR\r", OK + info("+AOR: 11111111") + OK},
    {"single outputs on", kEchoOff, "AT+O1H\rAT+O8H\rAT+AOR\r",
     OK + OK + info("+AOR: 10000001") + OK},
    {"single output off, then all off", kEchoOff, "AT+AOH\rAT+O3L\rAT+AOR\rAT+AOL\rAT+AOR\r",
     OK + OK + info("+AOR: 11011111") + OK + OK + info("+AOR: 00000000") + OK},
    {"output commands in lower case", kEchoOff, "at+o2h;+aor\r", info("+AOR: 01000000") + OK},
    {"outputs out of range", kEchoOff, "AT+O0H\rAT+O9H\rAT+AOR=1\rAT+AOR\r",
     ERROR + ERROR + ERROR + info("+AOR: 00000000") + OK},
};

// Google Test finds this overload in the parameter's namespace. A failing case then prints its
// name instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ModemAnswers : public testing::TestWithParam<Case> {};

// Both runs are checked against the expected bytes. The byte-at-a-time trace is compared with the
// whole-input trace, not with a fixed list, which kTraceCases supplies separately.
TEST_P(ModemAnswers, WholeAndByteByByte) {
    const Case& c = GetParam();
    const Exchange whole = run_whole(c.config, c.input);
    EXPECT_EQ(whole.output, c.expected);
    const Exchange bytewise = run_bytewise(c.config, c.input);
    EXPECT_EQ(bytewise.output, c.expected);
    EXPECT_EQ(bytewise.trace, whole.trace);
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// For example, "AT answers OK" becomes "AT_answers_OK". Two rows whose names differ only in
// punctuation would map to the same test name.
std::string case_name(const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
    return name;
}

// Commands is the prefix of each generated test name, in front of the name case_name gives.
INSTANTIATE_TEST_SUITE_P(Commands, ModemAnswers, testing::ValuesIn(kCases), case_name);

// expected is the whole trace in order: "<< " lines for each received line up to its terminator,
// ">> " lines for each answer sent, and plain lines for events such as a message sent or outputs
// changed.
struct TraceCase {
    const char* name;
    ModemConfig config;
    std::string input;
    std::vector<std::string> expected;
};

// In these rows a send's "SMS to" line sits between the received body and the +CMGS answer. Each
// output command adds its own "outputs:" line before the line's single OK.
const TraceCase kTraceCases[] = {
    {"received and sent lines", kEchoOn, "AT+CMGF=1\r", {"<< AT+CMGF=1\\r", ">> \\r\\nOK\\r\\n"}},
    {"text mode send",
     kEchoOff,
     "AT+CMGF=1\r" + kSend + "hi\tthere\x1a",
     {"<< AT+CMGF=1\\r", ">> \\r\\nOK\\r\\n", "<< AT+CMGS=\"+381641234567\"\\r", ">> \\r\\n> ",
      "<< hi\\tthere\\x1a", "SMS to \"+381641234567\": hi\\tthere",
      ">> \\r\\n+CMGS: 1\\r\\n\\r\\nOK\\r\\n"}},
    {"multi-line body",
     kEchoOff,
     "AT+CMGF=1\r" + kSend + "a\rb\x1a",
     {"<< AT+CMGF=1\\r", ">> \\r\\nOK\\r\\n", "<< AT+CMGS=\"+381641234567\"\\r", ">> \\r\\n> ",
      "<< a\\r", ">> \\r\\n> ", "<< b\\x1a", "SMS to \"+381641234567\": a\\rb",
      ">> \\r\\n+CMGS: 1\\r\\n\\r\\nOK\\r\\n"}},
    {"PDU mode send",
     kEchoOff,
     "AT+CMGS=19\r" + kHelloPdu + "\x1a",
     {"<< AT+CMGS=19\\r", ">> \\r\\n> ", "<< " + kHelloPdu + "\\x1a",
      "SMS to \"+381641234567\": hello", ">> \\r\\n+CMGS: 1\\r\\n\\r\\nOK\\r\\n"}},
    {"UCS2 number and text are decoded",
     kEchoOff,
     "AT+CMGF=1;+CSCS=\"UCS2\"\rAT+CMGS=\"002B0033\"\r01060061\x1a",
     {"<< AT+CMGF=1;+CSCS=\"UCS2\"\\r", ">> \\r\\nOK\\r\\n", "<< AT+CMGS=\"002B0033\"\\r",
      ">> \\r\\n> ", "<< 01060061\\x1a", "SMS to \"+3\": Ća",
      ">> \\r\\n+CMGS: 1\\r\\n\\r\\nOK\\r\\n"}},
    {"UCS2 body with data coding 8 is decoded",
     kEchoOff,
     "AT+CMGF=1;+CSCS=\"UCS2\";+CSMP=17,167,0,8\rAT+CMGS=\"" + kUcs2Number + "\"\r" + kUcs2Text +
         "\x1a",
     {"<< AT+CMGF=1;+CSCS=\"UCS2\";+CSMP=17,167,0,8\\r", ">> \\r\\nOK\\r\\n",
      "<< AT+CMGS=\"" + kUcs2Number + "\"\\r", ">> \\r\\n> ", "<< " + kUcs2Text + "\\x1a",
      "SMS to \"+381641234567\": Здраво, čćšžđ!", ">> \\r\\n+CMGS: 1\\r\\n\\r\\nOK\\r\\n"}},
    {"data coding 8 takes a hex body in IRA too, 8-bit data shows as hex",
     kEchoOff,
     "AT+CMGF=1;+CSMP=,,,8\rAT+CMGS=+381641234567\r04170434\x1a"
     "AT+CSMP=,,,4\r" +
         kSend + "C0FFEE\x1a",
     {"<< AT+CMGF=1;+CSMP=,,,8\\r", ">> \\r\\nOK\\r\\n", "<< AT+CMGS=+381641234567\\r",
      ">> \\r\\n> ", "<< 04170434\\x1a", "SMS to \"+381641234567\": Зд",
      ">> \\r\\n+CMGS: 1\\r\\n\\r\\nOK\\r\\n", "<< AT+CSMP=,,,4\\r", ">> \\r\\nOK\\r\\n",
      "<< AT+CMGS=\"+381641234567\"\\r", ">> \\r\\n> ", "<< C0FFEE\\x1a",
      "SMS to \"+381641234567\": C0FFEE", ">> \\r\\n+CMGS: 2\\r\\n\\r\\nOK\\r\\n"}},
    {"fail-send",
     kFailSend,
     "AT+CMGF=1\r" + kSend + "hello\x1a",
     {"<< AT+CMGF=1\\r", ">> \\r\\nOK\\r\\n", "<< AT+CMGS=\"+381641234567\"\\r", ">> \\r\\n> ",
      "<< hello\\x1a", "SMS to \"+381641234567\" failed: hello", ">> \\r\\n+CMS ERROR: 500\\r\\n"}},
    {"refused PDU",
     kEchoOff,
     "AT+CMGS=5\r00\x1a",
     {"<< AT+CMGS=5\\r", ">> \\r\\n> ", "<< 00\\x1a",
      "SMS PDU refused: length 5 announced, 0 octets sent", ">> \\r\\n+CMS ERROR: 304\\r\\n"}},
    {"cancelled send",
     kEchoOff,
     "AT+CMGF=1\r" + kSend + "hello\x1b",
     {"<< AT+CMGF=1\\r", ">> \\r\\nOK\\r\\n", "<< AT+CMGS=\"+381641234567\"\\r", ">> \\r\\n> ",
      "<< hello\\x1b", ">> \\r\\nOK\\r\\n"}},
    {"outputs",
     kEchoOff,
     "AT+O1H;+O8H\r",
     {"<< AT+O1H;+O8H\\r", "outputs: 10000000", "outputs: 10000001", ">> \\r\\nOK\\r\\n"}},
    {"silent still shows what it received", kSilent, "AT\r", {"<< AT\\r"}},
};

void PrintTo(const TraceCase& c, std::ostream* os) {
    *os << c.name;
}

class ModemTrace : public testing::TestWithParam<TraceCase> {};

TEST_P(ModemTrace, Lines) {
    const TraceCase& c = GetParam();
    // Unlike WholeAndByteByByte, both runs are compared with the fixed list, so feeding byte by
    // byte must give exactly the same lines.
    EXPECT_EQ(run_whole(c.config, c.input).trace, c.expected);
    EXPECT_EQ(run_bytewise(c.config, c.input).trace, c.expected);
}

// The same character mapping as case_name, under the Events prefix.
std::string trace_case_name(const testing::TestParamInfo<TraceCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Events, ModemTrace, testing::ValuesIn(kTraceCases), trace_case_name);

// One stored GSM 7-bit message "é€" read in each character set, set by AT+CSCS or as the
// set at start (--charset), which ATZ comes back to.
TEST(ModemCharset, StoredTextInEachSet) {
    // For each set: its AT+CSCS name, the Charset value that starts a modem in it, and how the
    // number and text of the stored message read in it.
    const struct {
        const char* name;
        Charset charset;
        std::string number;
        std::string text;
    } cases[] = {
        {"IRA", Charset::kIra, "+381641234567", "??"},
        {"8859-1", Charset::kLatin1, "+381641234567", "\xE9?"},
        {"GSM", Charset::kGsm, "+381641234567", "\x05\x1B\x65"},
        {"UCS2", Charset::kUcs2, kUcs2Number, "00E920AC"},
    };
    const StoredMessage message{MessageStatus::kRecRead, "+381641234567", "26/12/13,10:00:00+04",
                                "é€"};
    // Two modems per set: one switched by AT+CSCS, and one started in the set through
    // config.charset. The second switches to GSM and then sends ATZ, and must read back in its
    // starting set, so ATZ returns to config.charset.
    for (const auto& c : cases) {
        const std::string read = info("+CMGR: \"REC READ\",\"" + c.number +
                                      "\",,\"26/12/13,10:00:00+04\"\r\n" + c.text) +
                                 OK;
        // A new store for each set, so the read that marks a message never changes what the next
        // set sees.
        MessageStore store;
        store.add(message);
        Modem chosen(kEchoOff, store);
        EXPECT_EQ(chosen.feed("AT+CMGF=1;+CSCS=\"" + std::string(c.name) + "\"\rAT+CMGR=1\r"),
                  OK + read)
            << c.name;

        ModemConfig at_start = kEchoOff;
        at_start.charset = c.charset;
        Modem started(at_start, store);
        EXPECT_EQ(started.feed("AT+CSCS=\"GSM\"\rATZ\rAT+CSCS?;+CMGF=1\rAT+CMGR=1\r"),
                  OK + OK + info("+CSCS: \"" + std::string(c.name) + "\"") + OK + read)
            << c.name;
    }
}

// With AT+CSDH=1 a GSM message's length counts septets, as its user data length does.
TEST(ModemCharset, HeaderLengthCountsSeptets) {
    MessageStore store;
    // Two characters stored. With AT+CSDH=1 the listing's last header field is 3, not 2, which is
    // the septet count the test's name points to.
    store.add({MessageStatus::kRecRead, "+381641234567", "26/12/13,10:00:00+04", "é€"});
    Modem modem(kEchoOff, store);
    EXPECT_EQ(modem.feed("AT+CMGF=1;+CSDH=1\rAT+CMGL=\"ALL\"\r"),
              OK +
                  info("+CMGL: 1,\"REC READ\",\"+381641234567\",,\"26/12/13,10:00:00+04\",145,3"
                       "\r\n??") +
                  OK);
}

// What a text mode body in each set becomes in the trace, and in the copy --keep-sent keeps.
TEST(ModemCharset, BodiesSent) {
    // The same word in each set's body encoding. text is what the trace and the kept copy must
    // hold.
    const struct {
        const char* name;
        std::string body;
        std::string text;
    } cases[] = {
        {"IRA", "caf\xE9", "caf?"},
        {"8859-1", "caf\xE9", "café"},
        {"GSM", "caf\x05", "café"},
        {"UCS2", "00630061006600E9", "café"},
    };
    for (const auto& c : cases) {
        Modem modem(kKeepSent);
        modem.feed("AT+CMGF=1;+CSCS=\"" + std::string(c.name) + "\"\r");
        // In UCS2 the number is hex too, so "0031" is sent there and "1" elsewhere. The kept copy
        // must hold "1" in every case.
        const std::string number = std::string(c.name) == "UCS2" ? "0031" : "1";
        EXPECT_EQ(modem.feed("AT+CMGS=\"" + number + "\"\r" + c.body + "\x1a"), PROMPT + sent(1))
            << c.name;
        const auto trace = modem.take_trace();
        EXPECT_NE(std::find(trace.begin(), trace.end(), "SMS to \"1\": " + c.text), trace.end())
            << c.name;
        // A default store starts empty, so the kept copy goes to slot 1, the first free slot.
        const StoredMessage* kept = modem.store().at(1);
        ASSERT_TRUE(kept) << c.name;
        EXPECT_EQ(kept->status, MessageStatus::kStoSent) << c.name;
        EXPECT_EQ(kept->number, "1") << c.name;
        EXPECT_EQ(kept->text, c.text) << c.name;
    }
}

// A full memory cannot keep the copy, so the message is refused as memory full and not
// sent (no reference used); 8-bit data, which is never kept, still goes out.
TEST(ModemKeepSent, FullMemoryRefusesWhatWouldBeKept) {
    MessageStore full(2);
    // Adds until add returns false, so the store fills to whatever capacity MessageStore(2) gives.
    // The loop ends only because add reports a full store.
    while (full.add({MessageStatus::kRecRead, "+381641234567", "26/12/13,10:00:00+04", "x"})) {
    }
    Modem modem(kKeepSent, full);
    // The prompt still comes. The refusal is the answer to Ctrl-Z, once the copy cannot be placed,
    // not the answer to AT+CMGS.
    EXPECT_EQ(modem.feed("AT+CMGF=1\r" + kSend + "hello\x1a"), OK + PROMPT + cms(322));
    const auto trace = modem.take_trace();
    EXPECT_NE(std::ranges::find(trace, "SMS to \"+381641234567\" refused, memory full: hello"),
              trace.end());
    // sent(1) shows the refused message used no reference. used() staying at 2 shows the 8-bit
    // message went out without a kept copy.
    EXPECT_EQ(modem.feed("AT+CSMP=,,,4\r" + kSend + "C0FFEE\x1a"), OK + PROMPT + sent(1));
    EXPECT_EQ(modem.store().used(), 2);
}

// A client that goes away in the middle of a line or a body leaves nothing behind for the
// next one; the settings stay.
TEST(ModemReset, ForgetsUnfinishedLineAndBody) {
    Modem modem(kEchoOff);
    // Two prompts: one for the command and one for the finished body line "one". "half a body" has
    // no terminator and is still pending.
    EXPECT_EQ(modem.feed("AT+CMGF=1\r" + kSend + "one\rhalf a body"), OK + PROMPT + PROMPT);
    // The pending bytes come back as a received-line note, so the trace still records what the
    // departed client wrote.
    EXPECT_EQ(modem.reset_command_state(), std::vector<std::string>{"<< half a body"});
    EXPECT_EQ(modem.feed("AT\r"), OK);
    // Without a CR the line is not taken yet, so nothing is answered and nothing is echoed with
    // echo off.
    EXPECT_EQ(modem.feed("AT+CM"), "");
    EXPECT_EQ(modem.reset_command_state(), std::vector<std::string>{"<< AT+CM"});
    // With nothing pending, a reset has nothing to report.
    EXPECT_TRUE(modem.reset_command_state().empty());
    // "GF?" starts a line of its own rather than finishing AT+CM, hence ERROR. AT+CMGF? still
    // shows 1, so the reset kept the settings.
    EXPECT_EQ(modem.feed("GF?\rAT+CMGF?\r"), ERROR + info("+CMGF: 1") + OK);
}

// Behind a serial line (--keep-body) the modem cannot see its client go: an unfinished body
// stays awaited, and what the next client writes becomes its text, until ESC drops it.
TEST(ModemReset, KeepsWaitingForTheBodyBehindASerialLine) {
    Modem modem(kEchoOff);
    EXPECT_EQ(modem.feed("AT+CMGF=1\r" + kSend + "half"), OK + PROMPT);
    // With true the body is kept, so nothing is dropped and the result is empty. The modem is
    // still inside the body, which is why the next ESC gets OK.
    EXPECT_TRUE(modem.reset_command_state(true).empty());
    EXPECT_EQ(modem.feed("\x1b"), OK);  // dropped: nothing was sent
    EXPECT_EQ(modem.feed("AT\r"), OK);
    EXPECT_EQ(modem.feed("AT+CM"), "");  // an unfinished command line goes all the same
    EXPECT_EQ(modem.reset_command_state(true), std::vector<std::string>{"<< AT+CM"});
}

// "AT+CMGS=<length>\r", the PDU and Ctrl-Z: one part of a long message to +381641234567.
std::string send_part(std::string text, int reference, int count, int number,
                      std::optional<Alphabet> alphabet = {}) {
    // The part is built as an unsent message with a concatenation header for this reference, count
    // and number. An empty alphabet is passed through to encode_submit as it is.
    const StoredMessage part{MessageStatus::kStoUnsent,
                             "+381641234567",
                             "",
                             std::move(text),
                             alphabet,
                             concatenation_header({reference, count, number})};
    const EncodedPdu pdu = encode_submit(part, "");
    // The length announced is the PDU's tpdu_length. The modem checks it against the octets sent,
    // as the refused-PDU case shows when the two differ.
    return "AT+CMGS=" + std::to_string(pdu.tpdu_length) + "\r" + pdu.hex + "\x1a";
}

// Keeps, in order, only the trace lines starting with "SMS". This drops the "<< " and ">> " lines
// so the cases compare send events alone.
std::vector<std::string> sms_lines(const std::vector<std::string>& trace) {
    std::vector<std::string> out;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(out),
                 [](const std::string& line) { return line.starts_with("SMS"); });
    return out;
}

// Each part sent gets its own reference and trace line; the whole message is traced once, when
// its last part is in, whatever their order; a part sent again is a duplicate.
TEST(ModemLongMessages, PartsJoinOnceAndDuplicatesAreNamed) {
    const struct {
        const char* name;
        ModemConfig config;
        std::string input;
        std::vector<std::string> lines;
    } cases[] = {
        {"GSM 7-bit, a part again, the last one first",
         kEchoOff,
         send_part("world", 7, 2, 2) + send_part("hello ", 7, 2, 1) + send_part("hello ", 7, 2, 1) +
             send_part("world", 7, 2, 2),
         {"SMS part 2/2 (ref 7) to \"+381641234567\": world",
          "SMS part 1/2 (ref 7) to \"+381641234567\": hello ",
          "SMS to \"+381641234567\": hello world",
          "SMS part 1/2 (ref 7) to \"+381641234567\": duplicate",
          "SMS part 2/2 (ref 7) to \"+381641234567\": duplicate"}},
        {"UCS2 and a single message between the parts",
         kEchoOff,
         send_part("Здраво, ", 200, 2, 1) + "AT+CMGS=19\r" + kHelloPdu + "\x1a" +
             send_part("čćšžđ!", 200, 2, 2),
         {"SMS part 1/2 (ref 200) to \"+381641234567\": Здраво, ",
          "SMS to \"+381641234567\": hello", "SMS part 2/2 (ref 200) to \"+381641234567\": čćšžđ!",
          "SMS to \"+381641234567\": Здраво, čćšžđ!"}},
        {"the network refuses the parts: nothing is joined",
         kFailSend,
         send_part("hello ", 7, 2, 1) + send_part("world", 7, 2, 2),
         {"SMS part 1/2 (ref 7) to \"+381641234567\" failed: hello ",
          "SMS part 2/2 (ref 7) to \"+381641234567\" failed: world"}},
    };
    for (const auto& c : cases) {
        // Every failure inside the loop is labelled with the case's name.
        SCOPED_TRACE(c.name);
        Modem modem(c.config);
        const std::string output = modem.feed(c.input);
        EXPECT_EQ(sms_lines(modem.take_trace()), c.lines);
        // Each send ends in one Ctrl-Z, and hex PDUs and these texts hold no other. A duplicate
        // still takes the next reference, so the answers are sent(1) to sent(n) in order, or one
        // cms(500) each when the network refuses.
        const auto sends = std::count(c.input.begin(), c.input.end(), '\x1a');
        std::string answers;
        for (int r = 1; r <= sends; ++r) {
            answers += PROMPT + (c.config.fail_send ? cms(500) : sent(r));
        }
        EXPECT_EQ(output, answers);
    }
}

// Kept parts of a long message read back, each in its slot: in PDU mode as the SMS-SUBMIT with
// the header indicator and the header, in text mode as the part's own text, <fo> 81.
TEST(ModemLongMessages, KeptPartsReadBack) {
    // Slots 1 and 3 are taken, so the kept parts land in 2 and 4.
    Modem modem(kKeepSent, sample_store());  // slots 1 and 3 taken
    // Built once and fed twice, so both sends are identical. The second takes reference 3 but is
    // the duplicate that is not kept again.
    const std::string part2 = send_part("€bcdefgh", 0xD7, 2, 2);
    EXPECT_EQ(modem.feed(send_part("Ћао!", 0xE9, 2, 2, Alphabet::kUcs2) + part2 + part2),
              PROMPT + sent(1) + PROMPT + sent(2) + PROMPT + sent(3));
    EXPECT_EQ(
        modem.feed("AT+CMGR=2\rAT+CMGR=4\r"),
        info("+CMGR: 3,,28\r\n079183610400000051000C918361143254760008A70E050003E90202040B04"
             "30043E0021") +
            OK +
            info("+CMGR: 3,,28\r\n079183610400000051000C918361143254760000A710050003D702023665"
                 "F1985C369FD1") +
            OK);
    EXPECT_EQ(modem.feed("AT+CMGR=5\r"), cms(321));  // the duplicate is not kept again
    EXPECT_EQ(
        modem.feed("AT+CMGF=1;+CSDH=1\rAT+CMGR=2\rAT+CMGL=\"STO SENT\"\r"),
        OK +
            info("+CMGR: \"STO SENT\",\"+381641234567\",,145,81,0,8,167,\"+381640000000\",145,8"
                 "\r\n040B0430043E0021") +
            OK +
            info("+CMGL: 2,\"STO SENT\",\"+381641234567\",,,145,8\r\n040B0430043E0021\r\n"
                 "+CMGL: 4,\"STO SENT\",\"+381641234567\",,,145,9\r\n?bcdefgh") +
            OK);
}

// Stored messages in each coding, read in text mode with AT+CSDH=1 and in PDU mode: UCS2 and
// 8-bit data as the hex of their octets, <dcs> 8 and 4; a part of a long message as its own
// text, <fo> 68, its PDU with the header.
TEST(ModemLongMessages, StoredCodingsAndParts) {
    const std::string ts = "26/12/13,10:00:00+04";
    // An explicit length is given because the header begins with a zero byte. Built from a plain C
    // string, it would stop there and come out empty.
    const std::string part_header("\x00\x03\x01\x02\x02", 5);
    const struct {
        const char* name;
        StoredMessage message;
        std::string text_read;
        std::string pdu_read;
    } cases[] = {
        {"UCS2",
         {MessageStatus::kRecRead, "+381641234567", ts, "Hi", Alphabet::kUcs2},
         "145,4,0,8,\"+381640000000\",145,4\r\n00480069",
         "+CMGR: 1,,23\r\n0791836104000000040C918361143254760008622131010000400400480069"},
        {"8-bit",
         {MessageStatus::kRecRead, "+381641234567", ts, "C0FFEE", Alphabet::kEightBit},
         "145,4,0,4,\"+381640000000\",145,3\r\nC0FFEE",
         "+CMGR: 1,,22\r\n0791836104000000040C9183611432547600046221310100004003C0FFEE"},
        {"GSM part",
         {MessageStatus::kRecRead, "+381641234567", ts, "€bcdefgh", Alphabet::kGsm7, part_header},
         "145,68,0,0,\"+381640000000\",145,9\r\n?bcdefgh",
         "+CMGR: 1,,33\r\n0791836104000000440C91836114325476000062213101000040100500030102023665F19"
         "85C369FD1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageStore store;
        store.add(c.message);
        Modem modem(kEchoOff, store);
        // Read first in PDU mode, the mode at start, and then in text mode. Reading marks nothing
        // new here, since each message is already REC READ.
        EXPECT_EQ(modem.feed("AT+CMGR=1\r"), info(c.pdu_read) + OK);
        EXPECT_EQ(
            modem.feed("AT+CMGF=1;+CSDH=1\rAT+CMGR=1\r"),
            OK + info("+CMGR: \"REC READ\",\"+381641234567\",,\"" + ts + "\"," + c.text_read) + OK);
    }
}

// The serial side delays answers but not echo, so it must be told which bytes are which.
TEST(ModemEvents, EchoAnswersAndNotesInOrder) {
    Modem modem(kEchoOn);
    using Kind = Modem::Event::Kind;
    // feed_events gives the same bytes feed would, each tagged as echo, answer or note. The serial
    // side can then delay answers without delaying echo.
    const auto events = modem.feed_events("AT+CMGF=1\r" + kSend + "hi\x1a");
    std::vector<std::pair<Kind, std::string>> got;
    for (const auto& e : events) got.emplace_back(e.kind, e.text);
    // Each line's echo comes before its received note and its answer. The body echo is "hi"
    // without Ctrl-Z, and the "SMS to" note comes before the +CMGS answer.
    const std::vector<std::pair<Kind, std::string>> expected = {
        {Kind::kEcho, "AT+CMGF=1\r"},
        {Kind::kNote, "<< AT+CMGF=1\\r"},
        {Kind::kAnswer, OK},
        {Kind::kEcho, kSend},
        {Kind::kNote, "<< AT+CMGS=\"+381641234567\"\\r"},
        {Kind::kAnswer, PROMPT},
        {Kind::kEcho, "hi"},
        {Kind::kNote, "<< hi\\x1a"},
        {Kind::kNote, "SMS to \"+381641234567\": hi"},
        {Kind::kAnswer, sent(1)},
    };
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace modem_sim
