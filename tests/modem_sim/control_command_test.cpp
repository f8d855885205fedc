// The control channel's lines and the options that go with it.
#include "control_command.h"

#include <gtest/gtest.h>

#include "options.h"

namespace modem_sim {
namespace {

using Kind = ControlCommand::Kind;
using Form = Modem::RestartForm;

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
        EXPECT_EQ(parsed.command->length.count(), c.length) << c.line;
        EXPECT_EQ(parsed.command->text, c.text) << c.line;
    }
}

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

TEST(ControlCommand, EmptyLineIsNothing) {
    for (const char* line : {"", "  ", "\r"}) {
        const ParsedControl parsed = parse_control(line);
        EXPECT_FALSE(parsed.command);
        EXPECT_TRUE(parsed.error.empty());
    }
}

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

}  // namespace
}  // namespace modem_sim
