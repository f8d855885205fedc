/*
 * Starts a program in a forked child whose stdout and stderr go to files opened before the fork,
 * then lets the test poll it, wait for its exit or stop it. Both running() and waitForExit() reap
 * the child and set pid_ to -1 once it is gone, so a later stop(), including the destructor's,
 * does nothing.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int openForOutput(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
    return fd;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> args, const fs::path& output,
                           const fs::path& errors) {
    std::vector<char*> argv;
    // The pointers point into the by-value args, so they stay valid up to execv in the child.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int out = openForOutput(output);
    // With no errors path, stderr gets a duplicate of the output descriptor; both streams then
    // share one file offset and interleave instead of overwriting each other.
    const int err = errors.empty() ? ::dup(out) : openForOutput(errors);
    // Taken before the fork: if the test died before prctl took effect, no death signal would
    // come, so the child checks its parent and exits at once.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls until exec. If the test dies, so does the child.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Saved before the closes, which may overwrite errno.
    const int forkError = errno;
    ::close(out);
    ::close(err);
    // Both descriptors are closed before this throw, so a failed fork leaks neither.
    if (pid_ < 0) throw std::system_error(forkError, std::generic_category(), "fork");
}

bool ChildProcess::running() {
    // WNOHANG gives 0 while the child runs; an ended pid or an error both count as gone.
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) != 0) pid_ = -1;
    return pid_ > 0;
}

void ChildProcess::stop(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    // Polls every 1 ms for up to 10 s, then kills and waits blocking, so no unreaped child is left
    // behind.
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    pid_ = -1;
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended != 0) {
            pid_ = -1;
            // Only a normal exit gives a status; death by a signal or a waitpid error gives
            // nothing, though pid_ is still cleared.
            if (ended > 0 && WIFEXITED(status)) return WEXITSTATUS(status);
            return std::nullopt;
        }
        // On timeout pid_ stays set, so stop() can still end the process.
        if (std::chrono::steady_clock::now() >= giveUp) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

// A file that cannot be opened gives an empty string, since nothing is copied from the stream.
std::string readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}
