/*
 * Turns the program's arguments into a CommandLine. Its own options set the trace file, the
 * on-receive program, a message to send or a status request. Qt's options are copied in order into
 * qtArguments, after the program name, for Qt to read. Anything else yields an error CommandLine
 * from failed. The action is chosen only after every argument has been read, so the order of the
 * options does not change which one wins. usageText and versionText give the texts for help and
 * version.
 */
#include "command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

#ifndef PCSMS_VERSION
#error "PCSMS_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace {

// Qt's own options, as QGuiApplication, QApplication and the X11 platform take them.
// Each may be written with one dash or two. Those that take a value take it as the next
// argument; a few also as name=value.
constexpr std::array<std::string_view, 16> qtWithValue = {"platform",
                                                          "platformpluginpath",
                                                          "platformtheme",
                                                          "plugin",
                                                          "qwindowgeometry",
                                                          "geometry",
                                                          "qwindowicon",
                                                          "icon",
                                                          "qwindowtitle",
                                                          "title",
                                                          "session",
                                                          "style",
                                                          "stylesheet",
                                                          "display",
                                                          "name",
                                                          "visual"};
// Flags take no value and are passed on alone.
constexpr std::array<std::string_view, 5> qtFlags = {"reverse", "testability", "widgetcount",
                                                     "nograb", "dograb"};
// These match as the start of the name once the dashes are stripped, so -style=fusion passes as
// one argument.
constexpr std::array<std::string_view, 3> qtWithEquals = {
    "style=", "stylesheet=", "qmljsdebugger="};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool startsWithAny(std::string_view name) {
    return std::any_of(qtWithEquals.begin(), qtWithEquals.end(),
                       [name](std::string_view prefix) { return name.starts_with(prefix); });
}

// An error result carries only the message; every other field keeps its default.
CommandLine failed(std::string error) {
    CommandLine line;
    line.action = CommandLine::Action::error;
    line.error = std::move(error);
    return line;
}

}  // namespace

// A null variable leaves its field empty. A given one is only a default, since a later --trace or
// --on-receive overwrites it.
CommandLine parseCommandLine(const std::vector<std::string>& args, const char* traceVariable,
                             const char* onReceiveVariable) {
    CommandLine line;
    if (traceVariable) line.trace = traceVariable;
    if (onReceiveVariable) line.onReceive = onReceiveVariable;
    // Qt expects the program's name first, so args[0] leads qtArguments, or "pcsms" when args is
    // empty.
    line.qtArguments.push_back(args.empty() ? std::string("pcsms") : args[0]);
    bool help = false, version = false, send = false, status = false, others = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The values after --send are skipped by ++i and never reach this test. Any other
        // argument, even --help, sets others, but help and version are decided first.
        others = others || (arg != "--send" && arg != "--status");
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--send") {
            if (send) return failed("option --send is given twice");
            // --send needs two more arguments. With args {prog, --send, N} and i = 1, 3 - 1 = 2 <
            // 3 is refused; with one more argument, 4 - 1 = 3 passes.
            if (args.size() - i < 3) return failed("option --send needs a number and a text");
            send = true;
            line.number = args[++i];
            line.text = args[++i];
        } else if (arg == "--status") {
            status = true;
        } else if (arg == "--on-receive") {
            // The next argument is taken whatever it is, even one starting with a dash; only an
            // empty or missing one is refused.
            if (i + 1 == args.size() || args[i + 1].empty())
                return failed("option --on-receive needs a program");
            line.onReceive = args[++i];
        } else if (arg.starts_with("--on-receive=")) {
            // 13 is the length of "--on-receive=".
            line.onReceive = arg.substr(13);
            if (line.onReceive.empty()) return failed("option --on-receive needs a program");
        } else if (arg == "--trace") {
            if (i + 1 == args.size() || args[i + 1].empty())
                return failed("option --trace needs a file name");
            line.trace = args[++i];
        } else if (arg.starts_with("--trace=")) {
            // 8 is the length of "--trace=".
            line.trace = arg.substr(8);
            if (line.trace.empty()) return failed("option --trace needs a file name");
        } else if (arg.size() > 1 && arg[0] == '-') {
            const std::string_view name =
                std::string_view(arg).substr(arg.starts_with("--") ? 2 : 1);
            if (among(qtWithValue, name)) {
                // The value is the next argument whatever it looks like, so -platform --help
                // passes "--help" to Qt as the platform.
                if (i + 1 == args.size()) return failed("option " + arg + " needs a value");
                line.qtArguments.push_back(arg);
                line.qtArguments.push_back(args[++i]);
                // Only the separate-value form sets platformChosen.
                if (name == "platform") line.platformChosen = true;
            } else if (among(qtFlags, name) || startsWithAny(name)) {
                line.qtArguments.push_back(arg);
            } else {
                return failed("unknown option " + arg);
            }
        } else {
            return failed("unexpected argument " + arg);
        }
    }
    // Help wins over version, and both win over any --send or --status clash. For example, --help
    // --send N T prints help.
    if (help)
        line.action = CommandLine::Action::help;
    else if (version)
        line.action = CommandLine::Action::version;
    else if (send && status)
        return failed("options --send and --status go alone");
    else if ((send || status) && others)
        return failed(std::string("option ") + (send ? "--send" : "--status") +
                      " takes no other options");
    else if (send)
        line.action = CommandLine::Action::send;
    else if (status)
        line.action = CommandLine::Action::status;
    // With none of help, version, send or status, the action stays as CommandLine's default.
    return line;
}

// The name passed in appears in each usage line and in the settings file's name.
std::string usageText(const std::string& name) {
    return "Usage: " + name + " [--trace FILE] [--on-receive PROGRAM] [Qt options]\n" + "       " +
           name + " --send NUMBER TEXT\n" + "       " + name + " --status\n" +
           "Works a board with a GSM modem on a serial port: finds it, sends, reads and\n"
           "deletes SMS. Settings live in " +
           name +
           ".ini beside the program.\n"
           "\n"
           "  --trace FILE  append everything written to and read from the port, with the\n"
           "                time and the port's events, to FILE (created 0600; past 64 MiB\n"
           "                it moves to FILE.1). PCSMS_TRACE=FILE in the environment does\n"
           "                the same; --trace wins.\n"
           "  --on-receive PROGRAM\n"
           "                run PROGRAM (directly, not through a shell) for each message\n"
           "                that arrives: PCSMS_FROM, PCSMS_SENT and PCSMS_TEXT in its\n"
           "                environment, the text on its standard input; one at a time,\n"
           "                60 s each at most. PCSMS_ON_RECEIVE=PROGRAM does the same.\n"
           "  --send NUMBER TEXT\n"
           "                hand a message to the running window of this program and wait\n"
           "                for the modem's verdict: exit 0 and the reference on stdout\n"
           "                when it took it, 1 and the note on stderr when it did not,\n"
           "                3 when no window runs or its board is not found. No display.\n"
           "  --status      the running window's board, modem and network on stdout:\n"
           "                exit 0 when the board is found, 3 when not. No display.\n"
           "  --help        print this help and exit\n"
           "  --version     print the version and exit\n"
           "\n"
           "Qt's own options work as in every Qt program: -platform NAME, -style NAME,\n"
           "-geometry WxH+X+Y, -display DISPLAY, -reverse, ...\n";
}

// PCSMS_VERSION must be a string literal; the #error above stops the build without it.
std::string versionText() {
    return std::string("pcsms ") + PCSMS_VERSION + "\n";
}
