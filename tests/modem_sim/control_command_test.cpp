// The control channel's lines and the options that go with it.
#include "control_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "options.h"

namespace modem_sim {
namespace {

using Kind = ControlCommand::Kind;
using Form = Modem::RestartForm;

// A trailing "\r" and runs of spaces or tabs between words are ignored. The form defaults to
// kSim800 and the length to zero when a command takes none. say keeps the spacing inside its text
// and trims only the ends.
TEST(ControlCommand, Accepted) {
    const struct {
        const char* line;
        Kind kind;
        Form form;
        int length;
        const char* text;
    } cases[] = {
        {"restart", Kind::kRestart, Form::kSim800, 0, ""},
        {"restart quectel\r", Kind::kRestart, Form::kQuectel, 0, ""},
        {"  restart \t quiet  ", Kind::kRestart, Form::kQuiet, 0, ""},
        {"unplug 200", Kind::kUnplug, Form::kSim800, 200, ""},
        {"unplug 0", Kind::kUnplug, Form::kSim800, 0, ""},
        {"not-ready 600000", Kind::kNotReady, Form::kSim800, 600000, ""},
        {"say +CMTI: \"SM\",3", Kind::kSay, Form::kSim800, 0, "+CMTI: \"SM\",3"},
        {"say  two  words ", Kind::kSay, Form::kSim800, 0, "two  words"},
    };
    for (const auto& c : cases) {
        const ParsedControl parsed = parse_control(c.line);
        ASSERT_TRUE(parsed.command) << c.line << ": " << parsed.error;
        EXPECT_EQ(parsed.command->kind, c.kind) << c.line;
        EXPECT_EQ(parsed.command->form, c.form) << c.line;
        // length is a duration, compared through count() in milliseconds.
        EXPECT_EQ(parsed.command->length.count(), c.length) << c.line;
        EXPECT_EQ(parsed.command->text, c.text) << c.line;
    }
}

// Command words are case-sensitive, so "Restart" is unknown. Timed commands accept whole
// milliseconds from 0 to 600000 written as plain digits, so "1e3" fails. Each message ends with
// the whole line.
TEST(ControlCommand, RefusedWithAMessage) {
    const std::pair<const char*, const char*> cases[] = {
        {"reboot", "unknown command: reboot"},
        {"Restart", "unknown command: Restart"},
        {"restart loud", "restart takes quectel, quiet or nothing: restart loud"},
        {"unplug", "unplug takes milliseconds from 0 to 600000: unplug"},
        {"unplug -1", "unplug takes milliseconds from 0 to 600000: unplug -1"},
        {"unplug 600001", "unplug takes milliseconds from 0 to 600000: unplug 600001"},
        {"not-ready 1e3", "not-ready takes milliseconds from 0 to 600000: not-ready 1e3"},
        {"say", "say needs a text: say"},
    };
    for (const auto& [line, error] : cases) {
        const ParsedControl parsed = parse_control(line);
        EXPECT_FALSE(parsed.command) << line;
        EXPECT_EQ(parsed.error, error);
    }
}

TEST(ControlCommand, Deliver) {
    // 160 'a' plus "b" is 161 septets, one more than a single message holds, so it takes two
    // parts.
    const std::string long_text = std::string(160, 'a') + "b";  // two parts
    const struct {
        std::string line;
        std::string number, timestamp, text;
        std::optional<Alphabet> alphabet;
        int parts;
        std::vector<int> order, held;
        std::optional<int> reference;
        bool reference16;
    } cases[] = {
        {R"(deliver "+381641234567","Pumpa 3 radi")",
         "+381641234567",
         "26/12/13,10:00:00+04",
         "Pumpa 3 radi",
         std::nullopt,
         1,
         {1},
         {},
         std::nullopt,
         false},
        {R"(deliver "+381641234567","26/12/13,10:05:00+04","Pumpa \"3\" radi","ucs2")",
         "+381641234567",
         "26/12/13,10:05:00+04",
         "Pumpa \"3\" radi",
         Alphabet::kUcs2,
         1,
         {1},
         {},
         std::nullopt,
         false},
        {R"(deliver "Telenor","","C0 FF","8bit"  hold=1)",
         "Telenor",
         "26/12/13,10:00:00+04",
         "C0FF",
         Alphabet::kEightBit,
         1,
         {1},
         {1},
         std::nullopt,
         false},
        {"deliver \"1\",\"" + long_text + "\" order=2,1 hold=2 ref16 ref=4660",
         "1",
         "26/12/13,10:00:00+04",
         long_text,
         std::nullopt,
         2,
         {2, 1},
         {2},
         4660,
         true},
        {"deliver \"1\",\"a b\" ref=255",
         "1",
         "26/12/13,10:00:00+04",
         "a b",
         std::nullopt,
         1,
         {1},
         {},
         255,
         false},
    };
    // With no timestamp, or an empty one, the same fixed timestamp is filled in. With no coding
    // the alphabet stays empty, and escaped quotes in the text become plain quotes. The 8-bit text
    // "C0 FF" loses its space. order defaults to {1}, and held stays empty.
    for (const auto& c : cases) {
        const ParsedControl parsed = parse_control(c.line);
        ASSERT_TRUE(parsed.command) << c.line << ": " << parsed.error;
        EXPECT_EQ(parsed.command->kind, Kind::kDeliver);
        const Delivery& d = parsed.command->delivery;
        EXPECT_EQ(d.message.number, c.number) << c.line;
        EXPECT_EQ(d.message.timestamp, c.timestamp) << c.line;
        EXPECT_EQ(d.message.text, c.text) << c.line;
        EXPECT_EQ(d.message.alphabet, c.alphabet) << c.line;
        // Every delivery arrives as unread, whatever its options.
        EXPECT_EQ(d.message.status, MessageStatus::kRecUnread) << c.line;
        EXPECT_EQ(d.parts, c.parts) << c.line;
        EXPECT_EQ(d.order, c.order) << c.line;
        EXPECT_EQ(d.held, c.held) << c.line;
        EXPECT_EQ(d.reference, c.reference) << c.line;
        EXPECT_EQ(d.reference16, c.reference16) << c.line;
    }
    // release takes no arguments and carries only its kind.
    const ParsedControl release = parse_control("release");
    ASSERT_TRUE(release.command);
    EXPECT_EQ(release.command->kind, Kind::kRelease);
}

TEST(ControlCommand, DeliverRefused) {
    // 161 'a' need two parts, so order= and hold= on this line are checked against parts 1 to 2.
    const std::string two = "deliver \"1\",\"" + std::string(161, 'a') + "\"";
    // Unquoted arguments fail as "deliver needs", while a quoted sender with no text fails as
    // "deliver: expected". 256 * 153 + 1 = 39169 characters at 153 a part need 257 parts, past the
    // limit of 255.
    const std::pair<std::string, std::string> cases[] = {
        {"deliver", "deliver needs \"sender\",\"text\""},
        {"deliver +381641234567 hello", "deliver needs \"sender\",\"text\""},
        {"deliver \"1\"", "deliver: expected \"number\",\"text\""},
        {"deliver \"1\",\"a", "deliver: missing closing quote"},
        {"deliver \"\",\"a\"", "deliver: empty sender"},
        {"deliver \"1\",\"26/13/01,00:00:00+00\",\"a\"", "deliver: timestamp is not"},
        {"deliver \"1\",\"\",\"€\",\"gsm7\"", "deliver: coding \"gsm7\" is not"},
        {"deliver \"1\",\"\",\"Ж\",\"gsm\"", "deliver: text has characters beyond"},
        {"deliver \"1\",\"a\" loud", "deliver: unknown option loud"},
        {"deliver \"1\",\"a\" order=2", "deliver: order= names each part from 1 to 1 once"},
        {two + " order=1,1", "deliver: order= names each part from 1 to 2 once"},
        {two + " order=1", "deliver: order= names each part from 1 to 2 once"},
        {two + " order=1,2,", "deliver: order= names each part from 1 to 2 once"},
        {two + " hold=3", "deliver: hold= names parts from 1 to 2"},
        {two + " hold=", "deliver: hold= names parts from 1 to 2"},
        {two + " ref=256", "deliver: ref= takes 0 to 255, or to 65535 with ref16"},
        {two + " ref16 ref=65536", "deliver: ref= takes 0 to 255, or to 65535 with ref16"},
        {"deliver \"1\",\"" + std::string(256 * 153 + 1, 'a') + "\"",
         "deliver: text needs 257 parts, more than 255"},
        {"release all", "release takes nothing: release all"},
    };
    for (const auto& [line, error] : cases) {
        const ParsedControl parsed = parse_control(line);
        EXPECT_FALSE(parsed.command) << line;
        // Only the start of each message is compared, since some continue past the text given
        // here. The next check demands that every error end with ": " and the line.
        EXPECT_EQ(parsed.error.substr(0, error.size()), error) << line;
        // The message ends with the line itself.
        EXPECT_TRUE(parsed.error.ends_with(": " + line)) << parsed.error;
    }
}

// The network's lines: what each changes, and what each leaves as it is.
TEST(ControlCommand, Network) {
    using R = Registration;
    // An empty optional means the line leaves that setting alone. "signal" changes no
    // registration, "network lost" also drops the signal to 99, and "network back" sets
    // signal_back instead of naming a signal value. Quotes around an operator name are removed.
    const struct {
        const char* line;
        std::optional<Registration> registration;
        std::optional<int> signal;
        bool signal_back;
        std::optional<std::string> operator_name;
    } cases[] = {
        {"signal 12", std::nullopt, 12, false, std::nullopt},
        {"signal 0", std::nullopt, 0, false, std::nullopt},
        {"signal 99", std::nullopt, 99, false, std::nullopt},
        {"network lost", R::kSearching, 99, false, std::nullopt},
        {"network back", R::kHome, std::nullopt, true, std::nullopt},
        {"network home", R::kHome, std::nullopt, false, std::nullopt},
        {"network roaming", R::kRoaming, std::nullopt, false, std::nullopt},
        {"network searching", R::kSearching, std::nullopt, false, std::nullopt},
        {"network denied", R::kDenied, std::nullopt, false, std::nullopt},
        {"network unknown", R::kUnknown, std::nullopt, false, std::nullopt},
        {"network none", R::kNone, std::nullopt, false, std::nullopt},
        {"operator mts", std::nullopt, std::nullopt, false, "mts"},
        {"operator \"A1 SRB\"", std::nullopt, std::nullopt, false, "A1 SRB"},
    };
    for (const auto& c : cases) {
        const ParsedControl parsed = parse_control(c.line);
        ASSERT_TRUE(parsed.command) << c.line << ": " << parsed.error;
        EXPECT_EQ(parsed.command->kind, Kind::kNetwork) << c.line;
        const NetworkChange& change = parsed.command->network;
        EXPECT_EQ(change.registration, c.registration) << c.line;
        EXPECT_EQ(change.signal, c.signal) << c.line;
        EXPECT_EQ(change.signal_back, c.signal_back) << c.line;
        EXPECT_EQ(change.operator_name, c.operator_name) << c.line;
    }
    // "sim puk" carries only its kind.
    const ParsedControl puk = parse_control("sim puk");
    ASSERT_TRUE(puk.command);
    EXPECT_EQ(puk.command->kind, Kind::kSimPuk);
}

TEST(ControlCommand, Report) {
    // delivered, failed and expired name 0, 0x41 and 0x46, and a number in decimal or with 0x is
    // taken as is. "trying" puts 0x20 before the final status, while "none" leaves the final
    // status out, so "report none" yields an empty list.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"report delivered", {0}},      {"report failed", {0x41}},
        {"report expired", {0x46}},     {"report none", {}},
        {"report 0x45", {0x45}},        {"report 70", {70}},
        {"report trying", {0x20, 0}},   {"report trying failed", {0x20, 0x41}},
        {"report trying none", {0x20}}, {"report  trying   0x62", {0x20, 0x62}},
    };
    for (const auto& [line, statuses] : cases) {
        const ParsedControl parsed = parse_control(line);
        ASSERT_TRUE(parsed.command) << line << ": " << parsed.error;
        EXPECT_EQ(parsed.command->kind, Kind::kReport) << line;
        EXPECT_EQ(parsed.command->reports, statuses) << line;
    }
}

TEST(ControlCommand, NetworkAndReportRefused) {
    // One message covers every malformed report line.
    const std::string report_error =
        "report takes delivered, failed, expired, none or a status from 0 to 255, after trying "
        "or alone";
    // Unlike the deliver errors, these are compared whole, as the text plus ": " plus the line.
    // signal takes 0..31 or 99 and refuses hex, although report accepts 0x62. network words are
    // lower case only and take no trailing word.
    const std::pair<std::string, std::string> cases[] = {
        {"signal", "signal takes 0 to 31, or 99 for none"},
        {"signal 32", "signal takes 0 to 31, or 99 for none"},
        {"signal 98", "signal takes 0 to 31, or 99 for none"},
        {"signal 0x10", "signal takes 0 to 31, or 99 for none"},
        {"network", "network takes home, roaming, searching, denied, unknown, none, lost or back"},
        {"network Home",
         "network takes home, roaming, searching, denied, unknown, none, lost or back"},
        {"network home now",
         "network takes home, roaming, searching, denied, unknown, none, lost or back"},
        {"operator", "operator needs a name, without quotes in it"},
        {"operator \"\"", "operator needs a name, without quotes in it"},
        {"operator a\"b", "operator needs a name, without quotes in it"},
        {"sim", "sim takes puk"},
        {"sim pin", "sim takes puk"},
        {"report", report_error},
        {"report lost", report_error},
        {"report 256", report_error},
        {"report 0x", report_error},
        {"report failed twice", report_error},
        {"report trying trying", report_error},
    };
    for (const auto& [line, error] : cases) {
        const ParsedControl parsed = parse_control(line);
        EXPECT_FALSE(parsed.command) << line;
        EXPECT_EQ(parsed.error, error + ": " + line);
    }
}

// A blank line, whether empty, spaces only or a lone "\r", gives neither a command nor an error. A
// caller can tell it from a refused line by the empty error.
TEST(ControlCommand, EmptyLineIsNothing) {
    for (const char* line : {"", "  ", "\r"}) {
        const ParsedControl parsed = parse_control(line);
        EXPECT_FALSE(parsed.command);
        EXPECT_TRUE(parsed.error.empty());
    }
}

// --not-ready refuses a negative count, a word and 600001; --sim-pin is a flag and refuses a
// value.
TEST(ControlOptions, AcceptedAndRefused) {
    const auto parsed =
        parse_options({"--link", "x", "--control", "/tmp/ctl", "--not-ready=3000", "--sim-pin"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->control, "/tmp/ctl");
    EXPECT_EQ(parsed.options->not_ready_ms, 3000);
    EXPECT_TRUE(parsed.options->sim_pin);

    const auto defaults = parse_options({"--link", "x"});
    ASSERT_TRUE(defaults.options);
    EXPECT_TRUE(defaults.options->control.empty());
    EXPECT_EQ(defaults.options->not_ready_ms, 0);
    EXPECT_FALSE(defaults.options->sim_pin);

    const std::vector<std::vector<std::string>> refused = {
        {"--link", "x", "--control"},           {"--link", "x", "--not-ready", "-1"},
        {"--link", "x", "--not-ready", "soon"}, {"--link", "x", "--not-ready", "600001"},
        {"--link", "x", "--sim-pin=1234"},
    };
    for (const auto& args : refused) {
        const auto bad = parse_options(args);
        EXPECT_FALSE(bad.options);
        EXPECT_FALSE(bad.error.empty());
    }
}

// --network takes registration words but refuses "lost", which is accepted only as a control
// change. --report-delay accepts 0 but refuses 600001 and a unit suffix.
TEST(NetworkOptions, AcceptedAndRefused) {
    const auto parsed = parse_options({"--link", "x", "--signal", "99", "--network=roaming",
                                       "--operator", "A1 SRB", "--lte", "--report-delay", "0"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->signal, 99);
    EXPECT_EQ(parsed.options->registration, Registration::kRoaming);
    EXPECT_EQ(parsed.options->operator_name, "A1 SRB");
    EXPECT_TRUE(parsed.options->lte);
    EXPECT_EQ(parsed.options->report_delay_ms, 0);

    const auto defaults = parse_options({"--link", "x"});
    ASSERT_TRUE(defaults.options);
    // Defaults: signal 20, home registration, an operator name, and a report delay of 2000 ms.
    EXPECT_EQ(defaults.options->signal, 20);
    EXPECT_EQ(defaults.options->registration, Registration::kHome);
    EXPECT_EQ(defaults.options->operator_name, "Telenor SRB");
    EXPECT_FALSE(defaults.options->lte);
    EXPECT_EQ(defaults.options->report_delay_ms, 2000);

    const std::vector<std::vector<std::string>> refused = {
        {"--link", "x", "--signal", "32"},
        {"--link", "x", "--signal", "-1"},
        {"--link", "x", "--network", "lost"},
        {"--link", "x", "--network"},
        {"--link", "x", "--operator", ""},
        {"--link", "x", "--operator", "a\"b"},
        {"--link", "x", "--lte=1"},
        {"--link", "x", "--report-delay", "600001"},
        {"--link", "x", "--report-delay", "2s"},
    };
    for (const auto& args : refused) {
        const auto bad = parse_options(args);
        EXPECT_FALSE(bad.options) << args[2];
        EXPECT_FALSE(bad.error.empty());
    }
}

}  // namespace
}  // namespace modem_sim
