// The command line read before Qt: the program's own options are taken out, Qt's stay
// for QApplication with their values, whatever those look like.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;
using Action = CommandLine::Action;

// Each case gives the argv and the PCSMS_TRACE value, then the action, trace file and Qt arguments
// expected. --help beats --version in either order, --trace given on the line beats the variable
// (a.trace over b.trace), the variable fills in when no --trace is given, and an empty variable
// leaves no trace. In the last case -qwindowtitle takes "--help" as its value, so it stays Qt's,
// while --trace takes "-display" as its file name.
TEST(CommandLine, TakesItsOwnOptionsAndLeavesQtsToQt) {
    // One row of the table; qt is what QApplication must receive, the program's name first.
    struct Case {
        Args args;
        const char* variable;  // PCSMS_TRACE, or null when unset
        Action action;
        std::string trace;
        Args qt;
    };
    const Case cases[] = {
        {{"pcsms"}, nullptr, Action::run, "", {"pcsms"}},
        {{"pcsms", "--help"}, nullptr, Action::help, "", {"pcsms"}},
        {{"pcsms", "-platform", "offscreen", "--version"},
         nullptr,
         Action::version,
         "",
         {"pcsms", "-platform", "offscreen"}},
        {{"pcsms", "--version", "--help"}, nullptr, Action::help, "", {"pcsms"}},
        {{"pcsms", "--trace", "a.trace"}, nullptr, Action::run, "a.trace", {"pcsms"}},
        {{"pcsms", "--trace=a.trace", "-style=Fusion"},
         "b.trace",
         Action::run,
         "a.trace",
         {"pcsms", "-style=Fusion"}},
        {{"pcsms", "-reverse"}, "b.trace", Action::run, "b.trace", {"pcsms", "-reverse"}},
        {{"pcsms", "-style", "fusion", "--platform", "offscreen", "-geometry", "300x200"},
         "",
         Action::run,
         "",
         {"pcsms", "-style", "fusion", "--platform", "offscreen", "-geometry", "300x200"}},
        // A value of Qt's is Qt's, even when it reads like one of ours.
        {{"pcsms", "-qwindowtitle", "--help", "--trace", "-display"},
         nullptr,
         Action::run,
         "-display",
         {"pcsms", "-qwindowtitle", "--help"}},
    };
    // The same check runs on every row, so a new case needs only a row in the table.
    for (const Case& c : cases) {
        const CommandLine line = parseCommandLine(c.args, c.variable);
        // The printed argv labels each failure, so a failing row names itself among the nine.
        const std::string what = ::testing::PrintToString(c.args);
        // The parser's error is shown next to a wrong action, as a row that should run may have
        // ended in an error.
        EXPECT_EQ(line.action, c.action) << what << ": " << line.error;
        EXPECT_EQ(line.trace, c.trace) << what;
        EXPECT_EQ(line.qtArguments, c.qt) << what;
    }
}

// Every refusal is one line naming the offending word. An unknown option is refused even when
// --help follows it, "--trace=" with nothing after the sign counts as no file name, and a bare
// word is refused. --send and --status exclude each other and any other option, Qt's included.
TEST(CommandLine, RefusesWhatItDoesNotKnowInOneLine) {
    const std::pair<Args, std::string> cases[] = {
        {{"pcsms", "--bogus"}, "unknown option --bogus"},
        {{"pcsms", "-x", "--help"}, "unknown option -x"},
        {{"pcsms", "--trace"}, "option --trace needs a file name"},
        {{"pcsms", "--trace="}, "option --trace needs a file name"},
        {{"pcsms", "-platform"}, "option -platform needs a value"},
        {{"pcsms", "board.ini"}, "unexpected argument board.ini"},
        {{"pcsms", "--send", "+381641234567"}, "option --send needs a number and a text"},
        {{"pcsms", "--send", "1", "a", "--send", "2", "b"}, "option --send is given twice"},
        {{"pcsms", "--send", "1", "a", "--status"}, "options --send and --status go alone"},
        {{"pcsms", "--status", "-platform", "offscreen"}, "option --status takes no other options"},
        {{"pcsms", "--send", "1", "a", "--trace", "t"}, "option --send takes no other options"},
        {{"pcsms", "--on-receive"}, "option --on-receive needs a program"},
        {{"pcsms", "--on-receive="}, "option --on-receive needs a program"},
    };
    // No environment is given, so only the argv can cause the error.
    for (const auto& [args, error] : cases) {
        const CommandLine line = parseCommandLine(args, nullptr);
        EXPECT_EQ(line.action, Action::error) << ::testing::PrintToString(args);
        // The whole message is compared, not a part of it.
        EXPECT_EQ(line.error, error);
    }
}

// --send takes its two values whatever they look like (a text may start with a dash);
// --on-receive wins over PCSMS_ON_RECEIVE.
TEST(CommandLine, TakesScriptsOptions) {
    // --send takes the next two words whatever they hold: the quotes stay in the number, and
    // "--status" becomes the text instead of a second option.
    CommandLine line =
        parseCommandLine({"pcsms", "--send", "\"+381641234567\"", "--status"}, nullptr);
    EXPECT_EQ(line.action, Action::send) << line.error;
    EXPECT_EQ(line.number, "\"+381641234567\"");
    EXPECT_EQ(line.text, "--status");
    // A trace variable and an on-receive value from outside the argv do not count as other
    // options, so --status still stands alone.
    EXPECT_EQ(parseCommandLine({"pcsms", "--status"}, "t", "/bin/true").action, Action::status);
    // With no --on-receive given, the third argument becomes onReceive.
    line = parseCommandLine({"pcsms", "-platform", "offscreen"}, nullptr, "/usr/bin/env");
    EXPECT_EQ(line.onReceive, "/usr/bin/env");
    // After the equals sign the whole rest is the program, space included, and it wins over the
    // third argument.
    line = parseCommandLine({"pcsms", "--on-receive=/bin/a b"}, nullptr, "/usr/bin/env");
    EXPECT_EQ(line.onReceive, "/bin/a b");
    EXPECT_EQ(line.action, Action::run);
}

}  // namespace
