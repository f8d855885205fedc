// A child process that ends with the test: its output goes to files (never to a pipe
// nobody reads), it gets SIGTERM if the test dies, and it is stopped and waited for
// however the test ends.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
public:
    // Runs args[0] with its arguments; stdout goes to `output`, stderr to `errors`
    // (or to `output` too when empty).
    ChildProcess(std::vector<std::string> args, const std::filesystem::path& output,
                 const std::filesystem::path& errors = {});
    ~ChildProcess() { stop(SIGTERM); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Sends the signal and waits for the end; SIGKILL when 10 s were not enough.
    void stop(int signal);
    // Waits up to `limit` for the process to end by itself: its exit status, or nothing
    // when it is still running then (stop() ends it) or was ended by a signal.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
};

// The whole content of a file, or nothing when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path);
