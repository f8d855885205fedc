// Messages from the network while the modem runs: where they are stored, how AT+CNMI
// announces them, what waits for a free slot or a ready modem, on the modem's own clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "clocked_modem.h"
#include "concatenation.h"

namespace modem_sim {
namespace {

using namespace testing_support;

const std::string kPumpa = R"("+381641234567","26/12/13,10:05:00+04","Pumpa 3 radi")";
const std::string kPumpaHeader = R"("+381641234567",,"26/12/13,10:05:00+04")";
// The SMS-DELIVER of kPumpa from the default service centre, as a PDU mode read shows it.
const std::string kPumpaPdu =
    "0791836104000000040C918361143254760000622131015000400CD07A1B1E06CD40F230390D";
const std::string kStoredNote = "SMS from \"+381641234567\" stored at 1: Pumpa 3 radi";
const std::string kLostNote =
    "SMS from \"+381641234567\" stored at 1, announcement lost: Pumpa 3 radi";
// Long enough for three parts of GSM 7-bit text.
const std::string kLongText = std::string(153, 'a') + std::string(153, 'b') + "ccc";

// A delivery at 0 arrives at 100. `setup` goes first (its answers are not compared), `before`
// at 50 (a command line or body begun), `after` at 200.
struct CnmiCase {
    const char* name;
    std::string setup;
    std::string before;
    std::string after;
    std::string expected;  // everything said after the setup's answers
    std::string note;      // a line the trace must hold
    int stored = 1;        // messages in the memory at the end
};

const CnmiCase kCnmiCases[] = {
    {"at start nothing is announced", "", "", "", "", kStoredNote},
    {"mt 0 stores silently", "AT+CNMI=2,0\r", "", "", "", kStoredNote},
    {"mode 0 announces nothing", "AT+CNMI=0,1\r", "", "", "", kStoredNote},
    {"mode 0 stores what mt 2 would route", "AT+CNMI=0,2\r", "", "", "", kStoredNote},
    {"mt 1 announces the slot", "AT+CNMI=1,1\r", "", "", line("+CMTI: \"SM\",1"), kStoredNote},
    {"mt 3 announces as mt 1", "AT+CNMI=2,3\r", "", "", line("+CMTI: \"SM\",1"), kStoredNote},
    {"mode 1 loses the announcement during a command", "AT+CNMI=1,1\r", "AT+CSQ", "\r",
     line("+CSQ: 20,0") + OK, kLostNote},
    {"mode 2 gives it after the final result", "AT+CNMI=2,1\r", "AT+CSQ", "\r",
     line("+CSQ: 20,0") + OK + line("+CMTI: \"SM\",1"), kStoredNote},
    {"mode 2 gives it after a message body", "AT+CMGF=1;+CNMI=2,1\r",
     "AT+CMGS=\"+381600000000\"\rhi", "\x1a",
     PROMPT + line("+CMGS: 1") + OK + line("+CMTI: \"SM\",1"), kStoredNote},
    {"mode 2 gives it after a command line's error", "AT+CNMI=2,1\r", "AT+X", "\r",
     ERROR + line("+CMTI: \"SM\",1"), kStoredNote},
    {"mt 2 in text mode", "AT+CMGF=1;+CNMI=2,2\r", "", "",
     line("+CMT: " + kPumpaHeader + "\r\nPumpa 3 radi"),
     "SMS from \"+381641234567\" delivered directly: Pumpa 3 radi", 0},
    {"mt 2 in text mode, long header", "AT+CMGF=1;+CSDH=1;+CNMI=1,2\r", "", "",
     line("+CMT: " + kPumpaHeader + ",145,4,0,0,\"+381640000000\",145,12\r\nPumpa 3 radi"),
     "SMS from \"+381641234567\" delivered directly: Pumpa 3 radi", 0},
    {"mt 2 in PDU mode", "AT+CNMI=2,2\r", "", "", line("+CMT: ,30\r\n" + kPumpaPdu),
     "SMS from \"+381641234567\" delivered directly: Pumpa 3 radi", 0},
    {"mt 2, mode 2, during a command: after the final result", "AT+CNMI=2,2\r", "AT", "\r",
     OK + line("+CMT: ,30\r\n" + kPumpaPdu),
     "SMS from \"+381641234567\" delivered directly: Pumpa 3 radi", 0},
    {"mt 2, mode 1, during a command: stored, not announced", "AT+CNMI=1,2\r", "AT", "\r", OK,
     kLostNote},
};

class ModemCnmi : public testing::TestWithParam<CnmiCase> {};

TEST_P(ModemCnmi, Announcement) {
    const CnmiCase& c = GetParam();
    Clocked m;
    m.feed(0, c.setup);
    m.output.clear();
    m.deliver(0, kPumpa);
    if (!c.before.empty()) m.feed(50, c.before);
    m.at(100);
    m.feed(200, c.after);
    EXPECT_EQ(m.output, c.expected);
    EXPECT_TRUE(m.noted(c.note)) << testing::PrintToString(m.notes);
    EXPECT_EQ(m.modem.store().used(), c.stored);
}

void PrintTo(const CnmiCase& c, std::ostream* os) {
    *os << c.name;
}

std::string cnmi_case_name(const testing::TestParamInfo<CnmiCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ModemCnmi, testing::ValuesIn(kCnmiCases), cnmi_case_name);

// A mode-2 announcement waits while a command line is under way, and nothing comes before its
// time: the network takes a moment.
TEST(ModemReceive, ArrivesAfterTheNetworkDelay) {
    Clocked m;
    m.feed(0, "AT+CNMI=2,1\r");
    m.output.clear();
    m.deliver(0, kPumpa);
    m.at(99);
    EXPECT_EQ(m.output, "");
    EXPECT_EQ(m.modem.next_due(), Millis(100));
    m.at(100);
    EXPECT_EQ(m.output, line("+CMTI: \"SM\",1"));
}

// Under --answer-delay a command is in progress until its answer has gone out: mode 1 loses
// an announcement that comes before, mode 2 gives it (the server sends it after the answer).
TEST(ModemReceive, AnAnswerStillOnItsWayKeepsTheCommandInProgress) {
    for (const int mode : {1, 2}) {
        ModemConfig config = quiet_config();
        config.answer_delay_ms = 500;
        Clocked m(config);
        m.feed(0, "AT+CNMI=" + std::to_string(mode) + ",1\r");
        m.deliver(0, kPumpa);
        m.at(100);
        EXPECT_EQ(m.output, OK + (mode == 2 ? line("+CMTI: \"SM\",1") : "")) << mode;
        EXPECT_TRUE(m.noted(mode == 2 ? kStoredNote : kLostNote)) << mode;
    }
}

// AT+CNMI's forms, and modules that take fewer modes or no AT+CNMI at all.
TEST(ModemReceive, CnmiCommand) {
    ModemConfig mode1 = quiet_config();
    mode1.cnmi_modes = {1};
    ModemConfig some = quiet_config();
    some.cnmi_modes = {0, 2};
    ModemConfig none = quiet_config();
    none.cnmi = false;
    const struct {
        const char* name;
        ModemConfig config;
        std::string input;
        std::string expected;
    } cases[] = {
        {"test and read at start", quiet_config(), "AT+CNMI=?\rAT+CNMI?\r",
         line("+CNMI: (0-2),(0-3),(0,2),(0-2),(0,1)") + OK + line("+CNMI: 0,0,0,0,0") + OK},
        {"set and read", quiet_config(), "AT+CNMI=2,1,0,1,0\rAT+CNMI?\rAT+CNMI=1\rAT+CNMI?\r",
         OK + line("+CNMI: 2,1,0,1,0") + OK + OK + line("+CNMI: 1,0,0,0,0") + OK},
        {"out of range", quiet_config(), "AT+CNMI=3,1\rAT+CNMI=2,4\rAT+CNMI=1,1,1\rAT+CNMI?\r",
         cms(303) + cms(303) + cms(303) + line("+CNMI: 0,0,0,0,0") + OK},
        {"ATZ forgets it", quiet_config(), "AT+CNMI=2,1\rATZ\rAT+CNMI?\r",
         OK + OK + line("+CNMI: 0,0,0,0,0") + OK},
        {"a module with mode 1 only", mode1, "AT+CNMI=?\rAT+CNMI=2,1\rAT+CNMI=1,1\r",
         line("+CNMI: (1),(0-3),(0,2),(0-2),(0,1)") + OK + cms(303) + OK},
        {"a module with modes 0 and 2", some, "AT+CNMI=?\rAT+CNMI=1,1\r",
         line("+CNMI: (0,2),(0-3),(0,2),(0-2),(0,1)") + OK + cms(303)},
        {"a module without AT+CNMI", none, "AT+CNMI=2,1\rAT+CNMI?\rAT+CNMI=?\r",
         ERROR + ERROR + ERROR},
    };
    for (const auto& c : cases) {
        Modem modem(c.config);
        EXPECT_EQ(modem.feed(c.input), c.expected) << c.name;
    }
}

// A restart forgets AT+CNMI, and a message that comes while the modem starts is stored once
// it is ready, announced as the setting then says: not at all.
TEST(ModemReceive, RestartForgetsTheSettingAndStoresWhatCameMeanwhile) {
    Clocked m;
    m.feed(0, "AT+CNMI=2,1\r");
    m.take(m.modem.restart(Modem::RestartForm::kQuiet, Millis(0)));
    m.deliver(10, kPumpa);
    m.at(200);
    EXPECT_EQ(m.modem.store().used(), 0);
    EXPECT_TRUE(m.noted("SMS from \"+381641234567\" waits, the modem is not ready: Pumpa 3 radi"));
    m.output.clear();
    m.at(5000);
    EXPECT_EQ(m.modem.store().used(), 1);
    const auto ready = std::ranges::find(m.notes, "ready");
    ASSERT_NE(ready, m.notes.end());
    EXPECT_NE(std::find(ready, m.notes.end(), kStoredNote), m.notes.end());
    m.feed(5000, "AT+CNMI?\r");  // echoed: a module starts with echo on
    EXPECT_EQ(m.output, "AT+CNMI?\r" + line("+CNMI: 0,0,0,0,0") + OK);
}

// Three slots from 0: the fourth message waits in the network, and comes a moment after a
// slot is freed.
TEST(ModemReceive, FullMemoryHoldsUntilASlotIsFreed) {
    MessageStore store(3, 0);
    store.add({MessageStatus::kRecRead, "+381600000000", "26/12/13,09:00:00+04", "old"});
    Clocked m(quiet_config(), store);
    m.feed(0, "AT+CMGF=1;+CNMI=2,1\r");
    m.output.clear();
    for (const char* text : {"one", "two", "three"}) {
        m.deliver(0, "\"+381641234567\",\"" + std::string(text) + "\"");
    }
    m.at(100);
    EXPECT_EQ(m.output, line("+CMTI: \"SM\",1") + line("+CMTI: \"SM\",2"));
    EXPECT_TRUE(m.noted("SMS from \"+381641234567\" held, memory full: three"));
    m.output.clear();
    m.feed(500,
           "AT+CPMS?\rAT+CMGR=3\rAT+CMGD=3\rAT+CMGR=0\r"
           "AT+CMGD=0\r");
    EXPECT_EQ(m.output, line("+CPMS: \"SM\",3,3,\"SM\",3,3,\"SM\",3,3") + OK + cms(321) + cms(321) +
                            line("+CMGR: \"REC READ\",\"+381600000000\",,\"26/12/13,09:00:00+04\""
                                 "\r\nold") +
                            OK + OK);
    EXPECT_EQ(std::ranges::count(m.notes, "SMS from \"+381641234567\" held, memory full: three"),
              1);
    m.output.clear();
    m.at(599);
    EXPECT_EQ(m.output, "");
    m.at(600);
    EXPECT_EQ(m.output, line("+CMTI: \"SM\",0"));
    EXPECT_TRUE(m.noted("SMS from \"+381641234567\" stored at 0: three"));
}

// Under store_me arriving messages go to "ME", announced there whatever AT+CPMS chose, and
// AT+CPMS="ME" reads them.
TEST(ModemReceive, PhoneMemory) {
    ModemConfig config = quiet_config();
    config.store_me = true;
    Clocked m(config);
    m.feed(0, "AT+CMGF=1;+CNMI=2,1\r");
    m.output.clear();
    m.deliver(0, kPumpa);
    m.at(100);
    EXPECT_EQ(m.output, line("+CMTI: \"ME\",1"));
    EXPECT_TRUE(m.noted("SMS from \"+381641234567\" stored in ME at 1: Pumpa 3 radi"));
    m.output.clear();
    m.feed(200,
           "AT+CPMS=?\rAT+CMGR=1\rAT+CPMS=\"ME\",\"ME\",\"ME\"\rAT+CPMS?\rAT+CMGR=1\r"
           "AT+CPMS=\"SM\"\rAT+CPMS?\rAT+CPMS=\"MT\"\r");
    EXPECT_EQ(m.output, line("+CPMS: (\"SM\",\"ME\",\"SR\"),(\"SM\",\"ME\"),(\"SM\",\"ME\")") + OK +
                            cms(321) + line("+CPMS: 1,30,1,30,1,30") + OK +
                            line("+CPMS: \"ME\",1,30,\"ME\",1,30,\"ME\",1,30") + OK +
                            line("+CMGR: \"REC UNREAD\"," + kPumpaHeader + "\r\nPumpa 3 radi") +
                            OK + line("+CPMS: 0,30,1,30,1,30") + OK +
                            line("+CPMS: \"SM\",0,30,\"ME\",1,30,\"ME\",1,30") + OK + cms(302));
    EXPECT_EQ(m.modem.phone_store().used(), 1);

    Modem sim_only(quiet_config());
    EXPECT_EQ(sim_only.feed("AT+CPMS=?\rAT+CPMS=\"ME\"\r"),
              line("+CPMS: (\"SM\",\"SR\"),(\"SM\"),(\"SM\")") + OK + cms(302));
}

// The parts of a long message arrive as the delivery orders them, each stored and announced,
// one held back until released; with a 16-bit reference.
TEST(ModemReceive, LongMessagePartsOutOfOrderAndHeldBack) {
    Clocked m;
    m.feed(0, "AT+CNMI=2,1\r");
    m.output.clear();
    m.deliver(0, "\"+381641234567\",\"" + kLongText + "\" order=3,1,2 hold=2 ref16 ref=4660");
    EXPECT_TRUE(m.noted("SMS part 2/3 (ref 4660) from \"+381641234567\" held back until release: " +
                        std::string(153, 'b')));
    m.at(100);
    EXPECT_EQ(m.output, line("+CMTI: \"SM\",1") + line("+CMTI: \"SM\",2"));
    EXPECT_TRUE(m.noted("SMS part 3/3 (ref 4660) from \"+381641234567\" stored at 1: ccc"));
    m.release(1000);
    m.at(1100);
    EXPECT_EQ(m.output,
              line("+CMTI: \"SM\",1") + line("+CMTI: \"SM\",2") + line("+CMTI: \"SM\",3"));
    const MessageStore& store = m.modem.store();
    ASSERT_EQ(store.used(), 3);
    EXPECT_EQ(store.at(1)->header, concatenation_header({4660, 3, 3}, true));
    EXPECT_EQ(store.at(2)->header, concatenation_header({4660, 3, 1}, true));
    EXPECT_EQ(store.at(3)->header, concatenation_header({4660, 3, 2}, true));
    EXPECT_EQ(store.at(3)->text, std::string(153, 'b'));
}

// Delivered directly, each part is a +CMT of its own with its header; a long message takes the
// reference after those of the messages at start.
TEST(ModemReceive, LongMessageDeliveredDirectlyInParts) {
    MessageStore store;
    store.add({MessageStatus::kRecRead,
               "+381600000000",
               "26/12/13,09:00:00+04",
               "x",
               {},
               concatenation_header({7, 2, 1})});
    Clocked m(quiet_config(), store);
    m.feed(0, "AT+CNMI=2,2\r");
    m.output.clear();
    m.deliver(0, "\"+381641234567\",\"" + kLongText + "\"");
    m.at(100);
    std::size_t count = 0;
    for (auto pos = m.output.find("\r\n+CMT: ,"); pos != std::string::npos;
         pos = m.output.find("\r\n+CMT: ,", pos + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 3u);
    // First octet 0x44 (a deliver with a user data header); 160 septets of user data, the
    // header first: 05 00 03 08 03 01.
    EXPECT_NE(m.output.find("440C91836114325476000062213101000040A0050003080301"),
              std::string::npos);
    EXPECT_TRUE(m.noted("SMS part 1/3 (ref 8) from \"+381641234567\" delivered directly: " +
                        std::string(153, 'a')));
    EXPECT_EQ(m.modem.store().used(), 1);
}

}  // namespace
}  // namespace modem_sim
