/*
 * Starts modem-sim through ChildProcess with its trace and stderr sent to files in the same
 * folder. Every query then rereads those files whole, so each call sees all the simulator has
 * written so far.
 */
#include "simulated_board.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> boardArgs(const fs::path& sim, const fs::path& folder,
                                   const std::vector<std::string>& options) {
    // The caller's options come after the fixed ones, e.g. {"--charset", "8859-1"} gives: sim
    // --link <folder>/com1 --trace --charset 8859-1.
    std::vector<std::string> args = {sim.string(), "--link", (folder / "com1").string(), "--trace"};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

}  // namespace

// traceFile_ and errorFile_ are declared before process_, so they are set before the child is
// started with them.
SimulatedBoard::SimulatedBoard(const fs::path& sim, const fs::path& folder,
                               const std::vector<std::string>& options)
    : traceFile_(folder / "sim.trace"),
      errorFile_(folder / "sim.stderr"),
      process_(boardArgs(sim, folder, options), traceFile_, errorFile_) {}

bool SimulatedBoard::waitReady() {
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    // Polls every 20 ms and returns false at once if the simulator exits, without waiting out the
    // 10 s.
    while (trace().find("modem-sim ready: ") == std::string::npos) {
        if (!process_.running()) return false;
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string SimulatedBoard::trace() const {
    return readWholeFile(traceFile_);
}

std::string SimulatedBoard::errors() const {
    return readWholeFile(errorFile_);
}

std::vector<std::string> SimulatedBoard::traceLines() const {
    std::vector<std::string> lines;
    std::istringstream in(trace());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// getline drops each '\n', so the match is against a whole line; a fragment never matches.
bool SimulatedBoard::traceHasLine(const std::string& line) const {
    const std::vector<std::string> lines = traceLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
