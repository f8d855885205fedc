// What the fault tests share: a folder playing the program's own, the program put
// together in-process as main.cpp does, modem-sim as a child that can vanish, a board
// of the test's own on a pseudo-terminal, and the process's CPU time and memory.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"
#include "support/answer_yes.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace faults {

using namespace std::chrono_literals;

using ::TempFolder;
using Child = ChildProcess;

// Runs Qt's events until done() or the patience is spent; returns done().
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = 15s);
// Runs Qt's events for a while, sleeping in the dispatcher between them as the
// program's own main loop does.
void runEventsFor(std::chrono::milliseconds time);

// CPU time (user and system, every thread) a process has used so far, to the
// nanosecond: this one, or the child with that id (its threads that still run).
double cpuSeconds(pid_t pid = 0);
// A memory figure of a process from its /proc status ("VmHWM", "VmRSS"), in bytes.
std::size_t memoryBytes(const char* field, pid_t pid = 0);

// Whether this build runs under AddressSanitizer (make sanitize), where the program and
// the test take more memory (shadow memory, a quarantine of freed blocks) and more CPU.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool underAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool underAsan = true;
#else
inline constexpr bool underAsan = false;
#endif
#else
inline constexpr bool underAsan = false;
#endif

// A bound set from a figure measured in a plain build, or the one measured under ASan.
template <typename T>
constexpr T bound(T plain, T asan) {
    return underAsan ? asan : plain;
}
constexpr std::size_t mib(std::size_t n) {
    return n << 20;
}

// The port number the tests' boards are on. Its link, <folder>/com101, is the only
// way to a device: no number of the fixed table, so a board whose link is gone can
// never send the program to a serial port of the machine.
constexpr int boardPort = 101;
std::filesystem::path boardLink(const std::filesystem::path& folder);
// Writes <folder>/pcsms.ini as SAVE-CLOSE would, with every default but the port.
void writeSettings(const std::filesystem::path& folder, int port = boardPort);

// The program put together and started as main.cpp does, with `folder` as its folder
// and "pcsms" as its name, every question answered with Yes.
struct Program : ::Program {
    explicit Program(const std::filesystem::path& folder);

    // Whether the status line shows, on light red, one of the texts of a failed port.
    bool showsFailure() const;
    const Text& status() const { return model["lblStatus"].text(); }
    Text log() const { return model.log.text(); }
    // Clicks the widget of a button, as the user does.
    void click(const char* button);

    AnswerYes dialogs;
};

// modem-sim as a child: its link is boardLink(folder) and its trace goes to a file of its
// own. It is stopped and waited for however the test ends. A controlled one takes event
// commands (a restart, an unplug, a line said) through its control FIFO.
class Simulator {
public:
    enum class Control { None, Fifo };
    Simulator(const std::filesystem::path& folder, const std::vector<std::string>& options = {},
              Control control = Control::None);
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Waits (bounded) for the ready line; false if it never came.
    bool waitReady();
    // Ends the board with a signal and waits for it. A board killed outright leaves its
    // link behind: it is removed, as the system removes the name of an unplugged device.
    void vanish(int signal);
    std::string trace() const;
    bool traceHas(const std::string& text) const { return trace().find(text) != std::string::npos; }
    // How many times the text occurs in the trace.
    std::size_t traceCount(const std::string& text) const;
    // Writes one command line ("restart", "unplug 4000") to the control FIFO.
    void control(const std::string& command);

private:
    std::filesystem::path link_, traceFile_, controlFifo_;
    std::optional<Child> process_;
};

// A board the test plays itself: the master side of a pseudo-terminal whose slave
// boardLink(folder) leads to. Destroying it closes the far end of the line and
// removes the link, as the system removes the name of an unplugged device.
class OwnBoard {
public:
    explicit OwnBoard(const std::filesystem::path& folder);
    ~OwnBoard();
    OwnBoard(const OwnBoard&) = delete;
    OwnBoard& operator=(const OwnBoard&) = delete;

    // Writes as much of the bytes as the line takes now; returns how many it took.
    std::size_t writeSome(const char* bytes, std::size_t count);
    // Reads and returns what the program wrote.
    std::string drain();

private:
    std::filesystem::path link_;
    int master_ = -1;
};

// A fixture with a folder, a simulated board and the program against it; a failed test
// shows the status line, the log and the board's trace.
class BoardAndProgram : public ::testing::Test {
protected:
    void TearDown() override;

    // Destroyed in reverse: the program first, then the board, then the folder.
    TempFolder folder_;
    std::optional<Simulator> board_;
    std::optional<Program> program_;
};

}  // namespace faults
