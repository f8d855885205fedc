// The real program as a process, measured as the system sees it: 10 MB of garbage
// without a carriage return, then a board that answers, then a board that is gone.
// Its memory stays bounded, and it stays up and idle.
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fault_rig.h"

namespace fs = std::filesystem;

namespace faults {
namespace {

// Until what the program wrote to the board holds the text (bounded); true if it did.
bool programWrote(OwnBoard& board, std::string& written, const std::string& text) {
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (written.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        written += board.drain();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The CPU time the process used over three seconds of waiting.
double cpuOverThreeSeconds(pid_t pid) {
    const double before = cpuSeconds(pid);
    std::this_thread::sleep_for(3s);
    return cpuSeconds(pid) - before;
}

TEST(ProgramProcess, StaysBoundedAndIdleThroughGarbageAndAVanishedBoard) {
    TempFolder folder;
    const fs::path exe = folder.path() / "pcsms";
    fs::copy_file(PCSMS, exe);
    writeSettings(folder.path());
    std::optional<OwnBoard> board(std::in_place, folder.path());
    Child program({exe.string()}, folder.path() / "pcsms.out");
    std::string written;
    ASSERT_TRUE(programWrote(*board, written, "AT\r")) << "the program never knocked";

    // The garbage, then the answer that finds the board: the program writes AT+CMGF=1
    // only once it has taken every byte before it.
    std::string stream(10'000'000, 'x');
    for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<char>(i * 7 % 251 + 1);
    std::replace(stream.begin(), stream.end(), '\r', '\0');
    stream += "\rOK\r";
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    for (std::size_t done = 0; done < stream.size();) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the program stopped reading";
        const std::size_t n = board->writeSome(stream.data() + done, stream.size() - done);
        done += n;
        written += board->drain();
        if (n == 0) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(programWrote(*board, written, "AT+CMGF=1\r")) << "the board was not found";

    const std::size_t peak = memoryBytes("VmHWM", program.pid());
    const double idleFound = cpuOverThreeSeconds(program.pid());
    board.reset();  // the far end of the line closes
    const double idleGone = cpuOverThreeSeconds(program.pid());
    std::cout << "peak memory " << peak / (1 << 20) << " MiB; CPU in 3 s: " << idleFound * 1000
              << " ms with the board, " << idleGone * 1000 << " ms after it went\n";
    // Measured on a shared 2-core machine (load 5 to 8), plain build / ASan: peak 48-53 /
    // 95-96 MiB; CPU in 3 s 2.0-3.0 / 6.1-15.5 ms with the board, 8.5-13.3 / 15.5-16.8 ms
    // after it went. A loop polling at 5 % of a core would take 150 ms.
    EXPECT_LT(peak, bound(mib(80), mib(150))) << "peak memory in bytes";
    EXPECT_LT(idleFound, bound(0.012, 0.040)) << "CPU seconds in 3 s with the board";
    EXPECT_LT(idleGone, bound(0.040, 0.050)) << "CPU seconds in 3 s after it went";
    EXPECT_TRUE(program.running()) << "the program ended";
}

}  // namespace
}  // namespace faults
