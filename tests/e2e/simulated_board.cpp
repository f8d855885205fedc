#include "simulated_board.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

int openForOutput(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
    return fd;
}

}  // namespace

SimulatedBoard::SimulatedBoard(const fs::path& sim, const fs::path& folder,
                               const std::vector<std::string>& options)
    : traceFile_(folder / "sim.trace"), errorFile_(folder / "sim.stderr") {
    std::vector<std::string> args = {sim.string(), "--link", (folder / "com1").string(), "--trace"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const int out = openForOutput(traceFile_);
    const int err = openForOutput(errorFile_);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls until exec. If the test dies, so does the board.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(out);
    ::close(err);
    if (pid_ < 0) throw std::system_error(forkError, std::generic_category(), "fork");
}

SimulatedBoard::~SimulatedBoard() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
}

bool SimulatedBoard::waitReady() {
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (trace().find("modem-sim ready: ") == std::string::npos) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;  // ended on its own: nothing left to stop
            return false;
        }
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string SimulatedBoard::trace() const {
    return readFile(traceFile_);
}

std::string SimulatedBoard::errors() const {
    return readFile(errorFile_);
}

std::vector<std::string> SimulatedBoard::traceLines() const {
    std::vector<std::string> lines;
    std::istringstream in(trace());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool SimulatedBoard::traceHasLine(const std::string& line) const {
    const std::vector<std::string> lines = traceLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "pcsms-e2e-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}
