// modem-sim as a child process in a folder of its own: its link is <folder>/com1, its
// trace goes to a file (never to a pipe nobody reads), and it is stopped with SIGTERM
// and waited for however the test ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_folder.h"

class SimulatedBoard {
public:
    // Starts `sim --link <folder>/com1 --trace <options...>`.
    SimulatedBoard(const std::filesystem::path& sim, const std::filesystem::path& folder,
                   const std::vector<std::string>& options);
    SimulatedBoard(const SimulatedBoard&) = delete;
    SimulatedBoard& operator=(const SimulatedBoard&) = delete;

    // Waits (bounded) for the ready line; false if it never came or the simulator ended.
    bool waitReady();

    // Everything the simulator printed so far, and what it said on stderr.
    std::string trace() const;
    std::string errors() const;
    std::vector<std::string> traceLines() const;
    // The trace holds this whole line (in the trace's escaped form, e.g. "<< AT\\r").
    bool traceHasLine(const std::string& line) const;

private:
    std::filesystem::path traceFile_, errorFile_;
    ChildProcess process_;
};
