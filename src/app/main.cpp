// pcsms: works a microcontroller board with a GSM modem over a serial port.
// Its own options are --help, --version and --trace FILE; Qt's own (-platform, -style)
// work as in every Qt program.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <system_error>

#include <QApplication>

#include "command_line.h"
#include "end_on_signals.h"
#include "executable_info.h"
#include "program.h"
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

}  // namespace

int main(int argc, char* argv[]) {
    // Before anything opens a file: a closed 0, 1 or 2 must not become the serial port.
    openClosedStandardStreams();
    const ExecutableInfo exe = currentExecutable();
    const CommandLine line =
        parseCommandLine(std::vector<std::string>(argv, argv + argc), std::getenv("PCSMS_TRACE"));
    switch (line.action) {
        case CommandLine::Action::help:
            std::cout << usageText(exe.name);
            return 0;
        case CommandLine::Action::version:
            std::cout << versionText();
            return 0;
        case CommandLine::Action::error:
            std::cerr << exe.name << ": " << line.error << '\n' << usageText(exe.name);
            return 2;
        case CommandLine::Action::run:
            break;
    }

    // Without a display Qt would abort with a core dump: say what is missing instead.
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (!line.platformChosen && !set("QT_QPA_PLATFORM") && !set("DISPLAY") &&
        !set("WAYLAND_DISPLAY")) {
        std::cerr << exe.name
                  << ": needs a display: run it on the desktop (DISPLAY or WAYLAND_DISPLAY set), "
                     "or with -platform offscreen\n";
        return 1;
    }

    std::unique_ptr<WireTrace> trace;
    if (!line.trace.empty()) {
        try {
            trace = std::make_unique<WireTrace>(line.trace);
        } catch (const std::system_error& e) {
            std::cerr << exe.name << ": cannot write the trace " << line.trace << ": "
                      << (e.code().value() == ENXIO ? std::string("no program reads that pipe")
                                                    : e.code().message())
                      << '\n';
            return 1;
        }
        trace->event(traceHeader());
    }

    // QApplication keeps argc and argv for the whole run.
    std::vector<std::string> qtArguments = line.qtArguments;
    std::vector<char*> qtArgv;
    for (std::string& argument : qtArguments) qtArgv.push_back(argument.data());
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArguments.size());

    QApplication app(qtArgc, qtArgv.data());
    QApplication::setQuitOnLastWindowClosed(true);
    useLayoutFontSize();

    int status = 0;
    {
        Program program(exe, nullptr, trace.get());
        // The benchmark's yardstick: the labels drawn at every change, as before frames.
        if (set("PCSMS_DRAW_EACH_CHANGE")) program.window.drawEachChange(true);
        // A signal ends the program as a close answered Yes does, without asking.
        const EndOnSignals endOnSignals([&program] { program.form.closeWithoutAsking(); });
        if (program.start()) status = app.exec();
    }
    if (trace) trace->event("ended");
    return status;
}
