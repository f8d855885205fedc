// The command line: the program's own options (--help, --version, --trace FILE,
// --on-receive PROGRAM; --send NUMBER TEXT and --status, which speak to the running window
// and stand alone) among
// Qt's (-platform, -style, -geometry, ...). It is read before the QApplication exists,
// so that --help and --version need no display, and Qt gets its own options unchanged.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    enum class Action { run, help, version, error, send, status };
    Action action = Action::run;
    // The file to trace the wire into; empty: no trace. --trace wins over PCSMS_TRACE.
    std::string trace;
    // The program run for each message that arrived; empty: none. --on-receive wins over
    // PCSMS_ON_RECEIVE.
    std::string onReceive;
    // For Action::send: the number and the text.
    std::string number, text;
    // For Action::error: what was wrong, in one line.
    std::string error;
    // The arguments for QApplication: the program's name and Qt's options, in order.
    std::vector<std::string> qtArguments;
    // -platform was given: Qt needs no display of the desktop's.
    bool platformChosen = false;
};

// args: argv as given (args[0] the program); traceVariable: PCSMS_TRACE, onReceiveVariable:
// PCSMS_ON_RECEIVE, each null when it is not set.
CommandLine parseCommandLine(const std::vector<std::string>& args, const char* traceVariable,
                             const char* onReceiveVariable = nullptr);

// What --help prints; `name` is the program's name as started.
std::string usageText(const std::string& name);
// What --version prints: "pcsms 1.0.0".
std::string versionText();
