/*
 * Implements the fault tests' shared rig. It provides waiters that keep Qt's events flowing, CPU
 * and memory figures read from the process clock or /proc, and the in-process program with its
 * settings file. It also builds the two kinds of board: a modem-sim child and a pseudo-terminal
 * the test plays itself. Both boards reach the program through the same link, boardLink(folder).
 * Each Simulator takes the first free sim<n> index in the folder for its trace and FIFO files, so
 * each board of one test keeps its own record.
 */
#include "fault_rig.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "support/settings_texts.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace fs = std::filesystem;

namespace faults {

// Polls every 10 ms through QTest::qWait, which runs the program's timers and port reads
// meanwhile. done() is checked before the deadline, so a condition already true returns true even
// with zero patience.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) {
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        QTest::qWait(10);
    }
    return true;
}

// Nothing polls here: the nested loop sleeps until the single-shot timer quits it, so CPU measured
// over this span is the program's own.
void runEventsFor(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

namespace {

fs::path procFolder(pid_t pid) {
    return pid == 0 ? fs::path("/proc/self") : fs::path("/proc") / std::to_string(pid);
}

}  // namespace

double cpuSeconds(pid_t pid) {
    // To the nanosecond, not in clock ticks (/proc's stat counts hundredths of a second,
    // as coarse as the idle figures the tests bound).
    if (pid == 0) {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
    // A child: the time on a CPU of each of its threads, the first figure of its schedstat.
    double seconds = 0;
    std::error_code ec;
    const fs::path tasks = procFolder(pid) / "task";
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
        std::istringstream fields(readWholeFile(task.path() / "schedstat"));
        double nanoseconds = 0;
        if (fields >> nanoseconds) seconds += nanoseconds / 1e9;
    }
    // Only a failed listing of the task folder throws; an empty listing returns 0.
    if (ec) throw std::runtime_error("no threads in " + tasks.string());
    return seconds;
}

std::size_t memoryBytes(const char* field, pid_t pid) {
    std::istringstream status(readWholeFile(procFolder(pid) / "status"));
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        // rfind at 0 is a prefix test. The colon in the key keeps a field from matching a longer
        // name that begins with it.
        if (line.rfind(key, 0) != 0) continue;
        // For example, "VmHWM:   38912 kB" gives 38912 × 1024 = 39845888 bytes, since stoull skips
        // the blanks and stops before "kB".
        return std::stoull(line.substr(key.size())) * 1024;  // the figure is in kB
    }
    throw std::runtime_error("no " + key + " in " + procFolder(pid).string());
}

fs::path boardLink(const fs::path& folder) {
    return folder / ("com" + std::to_string(boardPort));
}

void writeSettings(const fs::path& folder, int port) {
    std::ofstream(folder / "pcsms.ini", std::ios::binary) << settingsFileForPort(port);
}

// The form keeps a reference to `dialogs`, which is built after the base; it is first
// asked something in start(), once built.
Program::Program(const fs::path& folder)
    : ::Program(ExecutableInfo{folder, "pcsms"}, &dialogs) {
    start();
}

bool Program::showsFailure() const {
    const Text& text = status();
    // Each text is matched as a prefix, and the comm-error one ends in a space so a code such as
    // 8020 may follow. The first prefix that matches decides, and the result is then whether the
    // label is light red.
    for (const Text failure : {u"No response!", u"Invalid Port Number!", u"Port already open!",
                               u"COM Port comm-error! "}) {
        if (text.rfind(failure, 0) == 0)
            return model["lblStatus"].background() == colours::lightRed;
    }
    return false;
}

void Program::click(const char* button) {
    auto* widget = qobject_cast<QPushButton*>(window.widget(button));
    // A hidden or disabled button throws instead of being clicked, so a test cannot click what the
    // user could not.
    if (!widget || !widget->isVisible() || !widget->isEnabled())
        throw std::runtime_error(std::string("cannot click ") + button);
    QTest::mouseClick(widget, Qt::LeftButton);
}

Simulator::Simulator(const fs::path& folder, const std::vector<std::string>& options,
                     Control control)
    : link_(boardLink(folder)) {
    // Each board of a test keeps its own trace (and control FIFO).
    int n = 1;
    while (fs::exists(traceFile_ = folder / ("sim" + std::to_string(n) + ".trace"))) ++n;
    std::vector<std::string> args = {MODEM_SIM, "--link", link_.string(), "--trace"};
    if (control == Control::Fifo) {
        controlFifo_ = folder / ("sim" + std::to_string(n) + ".control");
        args.insert(args.end(), {"--control", controlFifo_.string()});
    }
    args.insert(args.end(), options.begin(), options.end());
    process_.emplace(std::move(args), traceFile_);
}

bool Simulator::waitReady() {
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (!traceHas("modem-sim ready: ")) {
        // A child that has already exited ends the wait at once, rather than after the whole 10 s.
        if (std::chrono::steady_clock::now() >= giveUp || !process_->running()) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

void Simulator::vanish(int signal) {
    process_->stop(signal);
    // Only a link to a pseudo-terminal is the simulator's to remove.
    std::error_code ec;
    if (fs::is_symlink(link_, ec) &&
        fs::read_symlink(link_, ec).string().rfind("/dev/pts/", 0) == 0)
        fs::remove(link_, ec);
}

std::string Simulator::trace() const {
    return readWholeFile(traceFile_);
}

std::size_t Simulator::traceCount(const std::string& text) const {
    const std::string all = trace();
    std::size_t count = 0;
    // Each search resumes after the previous match, so matches do not overlap: "AA" occurs once in
    // "AAA".
    for (std::size_t at = all.find(text); at != std::string::npos;
         at = all.find(text, at + text.size()))
        ++count;
    return count;
}

void Simulator::control(const std::string& command) {
    if (controlFifo_.empty()) throw std::logic_error("a simulator without --control");
    // The simulator always holds the FIFO open for reading, so this open does not wait.
    const int fd = ::open(controlFifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), controlFifo_.string());
    const std::string line = command + "\n";
    const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
    // A short write throws, because the simulator must read one whole command line.
    if (written != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("the control command was not written: " + command);
}

OwnBoard::OwnBoard(const fs::path& folder) : link_(boardLink(folder)) {
    // Non-blocking, so drain returns once nothing is waiting and writeSome returns 0 instead of
    // stalling on a full line.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    // Raw mode stops the line discipline from echoing or translating, so \r and NUL pass exactly
    // as written.
    termios raw{};
    ::tcgetattr(master_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master_, TCSANOW, &raw);
    fs::create_symlink(::ptsname(master_), link_);
}

OwnBoard::~OwnBoard() {
    ::close(master_);
    std::error_code ec;
    fs::remove(link_, ec);
}

std::size_t OwnBoard::writeSome(const char* bytes, std::size_t count) {
    const ssize_t n = ::write(master_, bytes, count);
    // An error and a full line both give 0, which the garbage writer takes as a cue to sleep and
    // retry.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::string OwnBoard::drain() {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    return got;
}

void BoardAndProgram::TearDown() {
    // Prints only when a test failed after its program was built.
    if (!HasFailure() || !program_) return;
    std::cerr << "--- status: " << utf8(program_->status()) << "\n--- log:\n"
              << utf8(program_->log()) << "\n";
    if (board_) std::cerr << "--- simulator:\n" << board_->trace();
}

}  // namespace faults
