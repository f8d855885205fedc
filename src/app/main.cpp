// pcsms: works a microcontroller board with a GSM modem over a serial port.
// Its own options are --help, --version, --trace FILE and --on-receive PROGRAM; --send
// NUMBER TEXT and --status speak to the program's running window; Qt's own (-platform,
// -style) work as in every Qt program.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <QApplication>

#include "command_line.h"
#include "end_on_signals.h"
#include "executable_info.h"
#include "program.h"
#include "script_client.h"
#include "standard_streams.h"

namespace {

// The first line of a run in the trace: which program, when, which process.
std::string traceHeader() {
    const std::time_t now = std::time(nullptr);
    char when[64];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", std::localtime(&now));
    std::string version = versionText();
    version.pop_back();
    return version + " started " + when + ", pid " + std::to_string(::getpid());
}

// The variable is in the environment and not empty.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// --help, --version and a wrong command line are answered here: the exit status, or
// nothing when the program is to run.
std::optional<int> answerWithoutRunning(const CommandLine& line, const std::string& name) {
    switch (line.action) {
        case CommandLine::Action::help:
            std::cout << usageText(name);
            return 0;
        case CommandLine::Action::version:
            std::cout << versionText();
            return 0;
        case CommandLine::Action::error:
            std::cerr << name << ": " << line.error << '\n' << usageText(name);
            return 2;
        case CommandLine::Action::send:
        case CommandLine::Action::status:
        case CommandLine::Action::run:
            break;
    }
    return std::nullopt;
}

// Without a display Qt would abort with a core dump: false, having said what is missing.
bool hasDisplay(const CommandLine& line, const std::string& name) {
    if (!line.platformChosen && !isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") &&
        !isSet("WAYLAND_DISPLAY")) {
        std::cerr << name
                  << ": needs a display: run it on the desktop (DISPLAY or WAYLAND_DISPLAY set), "
                     "or with -platform offscreen\n";
        return false;
    }
    return true;
}

// The trace at path, its first line written; null, having said why, when the file
// cannot be written.
std::unique_ptr<WireTrace> openTrace(const std::string& path, const std::string& name) {
    std::unique_ptr<WireTrace> trace;
    try {
        trace = std::make_unique<WireTrace>(path);
    } catch (const std::system_error& e) {
        std::cerr << name << ": cannot write the trace " << path << ": "
                  << (e.code().value() == ENXIO ? std::string("no program reads that pipe")
                                                : e.code().message())
                  << '\n';
        return nullptr;
    }
    trace->event(traceHeader());
    return trace;
}

// Qt's arguments as argc and argv. QApplication keeps both for the whole run: this
// outlives it, and is never copied or moved (argv points into the strings).
class QtArguments {
public:
    explicit QtArguments(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {
        for (std::string& argument : arguments_) argv_.push_back(argument.data());
        argv_.push_back(nullptr);
        argc_ = static_cast<int>(arguments_.size());
    }
    QtArguments(const QtArguments&) = delete;
    QtArguments& operator=(const QtArguments&) = delete;

    int& argc() { return argc_; }
    char** argv() { return argv_.data(); }

private:
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    int argc_ = 0;
};

// The program's run, once the QApplication exists: the exit status of its event loop,
// or 0 when the program did not start.
int runProgram(const ExecutableInfo& exe, WireTrace* trace, const std::string& onReceive) {
    Program program(exe, nullptr, trace);
    // The benchmark's yardstick: the labels drawn at every change, as before frames.
    if (isSet("PCSMS_DRAW_EACH_CHANGE")) program.window.drawEachChange(true);
    // A signal ends the program as a close answered Yes does, without asking.
    const EndOnSignals endOnSignals([&program] { program.form.closeWithoutAsking(); });
    if (!program.start()) return 0;
    program.answerScripts();
    if (!onReceive.empty()) program.runOnReceive(onReceive);
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    // Before anything opens a file: a closed 0, 1 or 2 must not become the serial port.
    openClosedStandardStreams();
    const ExecutableInfo exe = currentExecutable();
    const CommandLine line =
        parseCommandLine(std::vector<std::string>(argv, argv + argc), std::getenv("PCSMS_TRACE"),
                         std::getenv("PCSMS_ON_RECEIVE"));
    if (const std::optional<int> status = answerWithoutRunning(line, exe.name)) return *status;
    // A script's question to the running window needs no display.
    if (line.action == CommandLine::Action::send)
        return script::sendToWindow(exe, line.number, line.text, std::cout, std::cerr);
    if (line.action == CommandLine::Action::status)
        return script::askStatus(exe, std::cout, std::cerr);
    if (!hasDisplay(line, exe.name)) return 1;

    std::unique_ptr<WireTrace> trace;
    if (!line.trace.empty()) {
        trace = openTrace(line.trace, exe.name);
        if (!trace) return 1;
    }

    QtArguments qtArguments(line.qtArguments);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    QApplication::setQuitOnLastWindowClosed(true);
    useLayoutFontSize();

    const int status = runProgram(exe, trace.get(), line.onReceive);
    if (trace) trace->event("ended");
    return status;
}
