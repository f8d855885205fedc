// The network as the module sees it: signal, registration, operator, at start and as the
// control channel changes them, and what a change says unasked.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "clocked_modem.h"

namespace modem_sim {
namespace {

using namespace testing_support;

// The two quoted fields that +CREG mode 2 adds after the state, and only while registered.
const std::string kCell = "\"1F4A\",\"0C2B\"";
// The same for +CEREG mode 2. The trailing 7 also follows the operator in +COPS on an LTE module.
const std::string kEpsCell = "\"1F4A\",\"01A2B3C\",7";

// Starts from quiet_config, so only these four network fields differ from the "home, the default"
// case.
ModemConfig network(Registration registration, int signal = 20, std::string name = "Telenor SRB",
                    bool lte = false) {
    ModemConfig c = quiet_config();
    c.registration = registration;
    c.signal = signal;
    c.operator_name = std::move(name);
    c.lte = lte;
    return c;
}

// Sets only the registration. The other NetworkChange fields stay at their defaults, which the
// cases below show leave signal and operator as they were.
NetworkChange to(Registration registration) {
    NetworkChange change;
    change.registration = registration;
    return change;
}
// Searching with kUnknownSignal, which the notes and +CSQ answers show as 99 (+CSQ: 99,99).
NetworkChange lost() {
    NetworkChange change = to(Registration::kSearching);
    change.signal = kUnknownSignal;
    return change;
}
// Home with signal_back set, so the signal returns to its level before the loss (14 in
// LostAndBack) instead of taking a new value.
NetworkChange back() {
    NetworkChange change = to(Registration::kHome);
    change.signal_back = true;
    return change;
}

// What each state answers, byte for byte: the cell only while registered, the operator only
// while registered, AT+CEREG only on an LTE module.
TEST(ModemNetwork, Answers) {
    // Six commands in one feed, so the reply must match their answers joined in order. The
    // AT+CREG=<n>;+CREG? pairs show that the mode becomes the first number of the answer.
    const std::string questions =
        "AT+CSQ\rAT+CREG?\rAT+CREG=1;+CREG?\rAT+CREG=2;+CREG?\rAT+COPS?\rAT+CEREG?\r";
    const struct {
        const char* name;
        ModemConfig config;
        std::string expected;
    } cases[] = {
        {"home, the default", quiet_config(),
         line("+CSQ: 20,0") + OK + line("+CREG: 0,1") + OK + line("+CREG: 1,1") + OK +
             line("+CREG: 2,1," + kCell) + OK + line("+COPS: 0,0,\"Telenor SRB\"") + OK + ERROR},
        {"roaming on another network", network(Registration::kRoaming, 7, "Vodafone IT"),
         line("+CSQ: 7,0") + OK + line("+CREG: 0,5") + OK + line("+CREG: 1,5") + OK +
             line("+CREG: 2,5," + kCell) + OK + line("+COPS: 0,0,\"Vodafone IT\"") + OK + ERROR},
        {"searching without a signal", network(Registration::kSearching, 99),
         line("+CSQ: 99,99") + OK + line("+CREG: 0,2") + OK + line("+CREG: 1,2") + OK +
             line("+CREG: 2,2") + OK + line("+COPS: 0") + OK + ERROR},
        {"denied", network(Registration::kDenied, 31),
         line("+CSQ: 31,0") + OK + line("+CREG: 0,3") + OK + line("+CREG: 1,3") + OK +
             line("+CREG: 2,3") + OK + line("+COPS: 0") + OK + ERROR},
        {"not searching", network(Registration::kNone, 0),
         line("+CSQ: 0,0") + OK + line("+CREG: 0,0") + OK + line("+CREG: 1,0") + OK +
             line("+CREG: 2,0") + OK + line("+COPS: 0") + OK + ERROR},
        {"unknown", network(Registration::kUnknown),
         line("+CSQ: 20,0") + OK + line("+CREG: 0,4") + OK + line("+CREG: 1,4") + OK +
             line("+CREG: 2,4") + OK + line("+COPS: 0") + OK + ERROR},
        {"LTE, home", network(Registration::kHome, 20, "Telenor SRB", true),
         line("+CSQ: 20,0") + OK + line("+CREG: 0,1") + OK + line("+CREG: 1,1") + OK +
             line("+CREG: 2,1," + kCell) + OK + line("+COPS: 0,0,\"Telenor SRB\",7") + OK +
             line("+CEREG: 0,1") + OK},
        {"LTE, searching", network(Registration::kSearching, 99, "Telenor SRB", true),
         line("+CSQ: 99,99") + OK + line("+CREG: 0,2") + OK + line("+CREG: 1,2") + OK +
             line("+CREG: 2,2") + OK + line("+COPS: 0") + OK + line("+CEREG: 0,2") + OK},
    };
    // A fresh Modem for each case, so modes set by one case's commands cannot carry into the next.
    for (const auto& c : cases) {
        Modem modem(c.config);
        EXPECT_EQ(modem.feed(questions), c.expected) << c.name;
    }
}

TEST(ModemNetwork, EpsRegistrationForms) {
    Modem lte(network(Registration::kRoaming, 20, "Telenor SRB", true));
    // AT+CEREG=? offers modes 0-2, so AT+CEREG=3 gets ERROR. The ATZ line then shows both +CEREG
    // and +CREG back in mode 0 and ends with a single OK for its three commands.
    EXPECT_EQ(lte.feed("AT+CEREG=?\rAT+CEREG=1;+CEREG?\rAT+CEREG=2;+CEREG?\rAT+CEREG=3\r"
                       "ATZ;+CEREG?;+CREG?\r"),
              line("+CEREG: (0-2)") + OK + line("+CEREG: 1,5") + OK +
                  line("+CEREG: 2,5," + kEpsCell) + OK + ERROR + line("+CEREG: 0,5") +
                  line("+CREG: 0,5") + OK);
    // A 2G module has no AT+CEREG in any form.
    Modem sim800(quiet_config());
    // Each of the three forms gets its own ERROR.
    EXPECT_EQ(sim800.feed("AT+CEREG=?\rAT+CEREG=1\rAT+CEREG?\r"), ERROR + ERROR + ERROR);
}

// After AT+CREG=<n> (and AT+CEREG=<n>), each change of registration is said unasked; nothing
// for a change of the signal alone or a state it already had.
struct ChangeCase {
    const char* name;
    ModemConfig config;
    // Bytes fed at time 0 to set the report modes before the change.
    std::string setup;
    NetworkChange change;
    // Only what the change makes the modem send; output from setup is cleared first.
    std::string expected;
    // A trace line that must appear after the change, whatever is sent.
    std::string note;
};

// NetworkChange{{}, 5, false, {}} changes the signal alone and {{}, {}, false, "mts"} the operator
// alone. The notes show that registration stays home in both.
const ChangeCase kChangeCases[] = {
    {"mode 0 says nothing", quiet_config(), "", lost(), "", "network: searching (signal 99)"},
    {"mode 1 says the state", quiet_config(), "AT+CREG=1\r", lost(), line("+CREG: 2"),
     "network: searching (signal 99)"},
    {"mode 2 names no cell while searching", quiet_config(), "AT+CREG=2\r", lost(),
     line("+CREG: 2"), "network: searching (signal 99)"},
    {"mode 2 names the cell when registered", network(Registration::kSearching, 99), "AT+CREG=2\r",
     back(), line("+CREG: 1," + kCell), "network: home on \"Telenor SRB\" (signal 20)"},
    {"denied", quiet_config(), "AT+CREG=1\r", to(Registration::kDenied), line("+CREG: 3"),
     "network: denied (signal 20)"},
    {"roaming, on LTE both say it", network(Registration::kHome, 20, "Telenor SRB", true),
     "AT+CREG=2;+CEREG=1\r", to(Registration::kRoaming),
     line("+CREG: 5," + kCell) + line("+CEREG: 5"),
     "network: roaming on \"Telenor SRB\" (signal 20)"},
    {"CEREG mode 2 with its cell", network(Registration::kSearching, 99, "Telenor SRB", true),
     "AT+CEREG=2\r", to(Registration::kHome), line("+CEREG: 1," + kEpsCell),
     "network: home on \"Telenor SRB\" (signal 99)"},
    {"the same state again says nothing", quiet_config(), "AT+CREG=1\r", to(Registration::kHome),
     "", "network: home on \"Telenor SRB\" (signal 20)"},
    {"a signal alone says nothing", quiet_config(), "AT+CREG=2\r", NetworkChange{{}, 5, false, {}},
     "", "network: home on \"Telenor SRB\" (signal 5)"},
    {"a new operator", quiet_config(), "AT+CREG=1\r", NetworkChange{{}, {}, false, "mts"}, "",
     "network: home on \"mts\" (signal 20)"},
    {"ATZ forgets the mode", quiet_config(), "AT+CREG=1;+CEREG=1\rATZ\r", lost(), "",
     "network: searching (signal 99)"},
};

class ModemNetworkChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(ModemNetworkChange, Announcement) {
    const ChangeCase& c = GetParam();
    Clocked m(c.config);
    m.feed(0, c.setup);
    // Clearing here leaves only what the change at 10 sends in m.output.
    m.output.clear();
    m.change(10, c.change);
    EXPECT_EQ(m.output, c.expected);
    EXPECT_TRUE(m.noted(c.note)) << testing::PrintToString(m.notes);
}

// Lets gtest print a case by its name, not its fields.
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

// gtest allows only letters, digits and underscores in test names, so every other character
// becomes '_': "mode 0 says nothing" gives mode_0_says_nothing.
std::string change_case_name(const testing::TestParamInfo<ChangeCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ModemNetworkChange, testing::ValuesIn(kChangeCases),
                         change_case_name);

// A change never splits an answer: one that comes while a line is typed is said after its
// final result, whatever AT+CNMI says (it is no message).
TEST(ModemNetwork, ChangeWaitsForTheFinalResult) {
    Clocked m;
    // +CNMI=1,1 shows that holding the change back does not depend on the message indication mode.
    m.feed(0, "AT+CREG=1;+CNMI=1,1\r");
    m.output.clear();
    // No CR yet, so the command is still being typed when the change arrives.
    m.feed(10, "AT+CSQ");
    m.change(20, lost());
    EXPECT_EQ(m.output, "");
    m.feed(30, "\r");
    // The CR completes AT+CSQ. Its answer already reports signal 99 from the loss, and the held
    // +CREG: 2 follows only after OK.
    EXPECT_EQ(m.output, line("+CSQ: 99,99") + OK + line("+CREG: 2"));
}

// Lost and back: the signal comes back to its level before, messages cannot be sent meanwhile
// and those from the network wait for it.
TEST(ModemNetwork, LostAndBack) {
    Clocked m(network(Registration::kHome, 14));
    // Text mode, and CNMI=2,1 so a stored message is announced with +CMTI.
    m.feed(0, "AT+CMGF=1;+CNMI=2,1\r");
    m.change(10, lost());
    m.output.clear();
    m.feed(20, "AT+CMGS=\"+381641234567\"\rhello\x1a");
    // The prompt is still given, and the body is refused with +CMS ERROR: 331 only after Ctrl-Z.
    EXPECT_EQ(m.output, PROMPT + cms(331));
    EXPECT_TRUE(m.noted("SMS to \"+381641234567\" refused, no network: hello"));
    m.deliver(30, R"("+381601112222","Pumpa 3 radi")");
    m.at(1000);
    EXPECT_TRUE(m.noted("SMS from \"+381601112222\" waits, no network: Pumpa 3 radi"));
    // The delivered message is held, not stored, even after the clock reaches 1000.
    EXPECT_EQ(m.modem.store().used(), 0);
    m.output.clear();
    m.change(2000, back());
    // The held message is stored in slot 1 and announced as soon as the network is back.
    EXPECT_EQ(m.output, line("+CMTI: \"SM\",1"));
    EXPECT_TRUE(m.noted("network: home on \"Telenor SRB\" (signal 14)"));
    m.output.clear();
    m.feed(2100, "AT+CSQ\rAT+CMGS=\"+381641234567\"\rhello\x1a");
    // The signal is 14 again, and a send now succeeds with reference 1.
    EXPECT_EQ(m.output, line("+CSQ: 14,0") + OK + PROMPT + line("+CMGS: 1") + OK);
}

}  // namespace
}  // namespace modem_sim
