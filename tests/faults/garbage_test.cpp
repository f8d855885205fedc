// Garbage on the line, as from a board at the wrong rate or one whose firmware runs
// wild: random bytes (NUL included) with few, many or no carriage returns, up to
// 10 MB. The program keeps its line and its memory bounded and keeps taking clicks.
#include <algorithm>
#include <atomic>
#include <iostream>
#include <optional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QPushButton>

#include "fault_rig.h"

namespace faults {
namespace {

enum class Cr { AsItComes, Half, None };  // carriage returns among the random bytes

struct GarbageCase {
    const char* name;
    std::size_t bytes;
    Cr cr;
    // Of the test's whole process, which holds the garbage twice itself, and under ASan.
    std::size_t peakBound, peakBoundAsan;
};

// The garbage of a case: the same bytes on every run.
std::string garbage(const GarbageCase& c) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255), percent(0, 99);
    std::string out(c.bytes, '\0');
    for (char& b : out) {
        if (c.cr == Cr::Half && percent(random) < 50) {
            b = '\r';
            continue;
        }
        do b = static_cast<char>(byte(random));
        while (c.cr == Cr::None && b == '\r');
    }
    return out;
}

// The line that follows the garbage, so the test knows when all of it was taken.
const char* const endLine = "\rEND-OF-GARBAGE\r";

class Garbage : public ::testing::TestWithParam<GarbageCase> {
protected:
    TempFolder folder_;
};

TEST_P(Garbage, KeepsTheLineAndMemoryBoundedAndTakesClicks) {
    const GarbageCase& c = GetParam();
    const std::string stream = garbage(c) + endLine;
    OwnBoard board(folder_.path());
    writeSettings(folder_.path());
    Program program(folder_.path());
    auto* help = qobject_cast<QPushButton*>(program.window.widget("cmdHelp"));
    auto* closeHelp = qobject_cast<QPushButton*>(program.window.widget("cmdCloseHelp"));
    const Control& helpPanel = program.model["frmHelp"];

    // The board starts talking once the program has opened the port.
    ASSERT_TRUE(waitUntil([&] { return program.port.PortOpen(); }));
    std::atomic<bool> written = false, stopWriting = false;
    std::thread writer([&] {
        for (std::size_t done = 0; done < stream.size() && !stopWriting;) {
            const std::size_t n = board.writeSome(stream.data() + done, stream.size() - done);
            done += n;
            board.drain();  // what the program writes to the board is read and dropped
            if (n == 0) std::this_thread::sleep_for(1ms);
        }
        written = !stopWriting;
    });
    // However the test ends, the writer stops before the board and the program go.
    struct Join {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Join() {
            stop = true;
            thread.join();
        }
    } join{stopWriting, writer};

    // A click on Help, then one on Close, and so on, each posted behind whatever waits
    // and timed until its handler has run.
    std::chrono::steady_clock::duration slowestClick{};
    std::size_t longestLine = 0;
    auto clickAndTime = [&] {
        QPushButton* button = helpPanel.visible() ? closeHelp : help;
        const bool wasVisible = helpPanel.visible();
        const auto posted = std::chrono::steady_clock::now();
        QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
        const bool handled = waitUntil(
            [&] {
                longestLine = std::max(longestLine, program.form.session().partialLine().size());
                return helpPanel.visible() != wasVisible;
            },
            30s);
        slowestClick = std::max(slowestClick, std::chrono::steady_clock::now() - posted);
        return handled;
    };
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!written || program.status().find(u"END-OF-GARBAGE") == Text::npos) {
        ASSERT_TRUE(clickAndTime()) << "a click was not handled within 30 s";
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the garbage was not taken";
    }
    EXPECT_TRUE(clickAndTime()) << "a click after the garbage";

    const auto slowestMs = std::chrono::duration_cast<std::chrono::milliseconds>(slowestClick);
    std::size_t longestLogLine = 0;
    const Text log = program.log();  // built whole on each call
    for (std::size_t from = 0, end; from < log.size(); from = end + 2) {
        end = std::min(log.find(u"\r\n", from), log.size());
        longestLogLine = std::max(longestLogLine, end - from);
    }
    const std::size_t peak = memoryBytes("VmHWM");
    std::cout << c.name << ": slowest click " << slowestMs.count() << " ms, peak memory "
              << peak / (1 << 20) << " MiB, longest line " << longestLine << " (logged "
              << longestLogLine << "), log " << log.size() << " characters\n";
    EXPECT_LE(longestLine, 65536u);
    EXPECT_LE(longestLogLine, 65536u);
    EXPECT_LT(slowestMs, 10s) << "the window stopped taking clicks";
    EXPECT_LT(peak, bound(c.peakBound, c.peakBoundAsan)) << "peak memory in bytes";
    EXPECT_FALSE(program.loop.quitRequested());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Garbage,
    // Peaks measured on a shared 2-core machine, plain build / ASan: 36-38 / 89 MiB,
    // 36-37 / 96 MiB, 83 / 131 MiB.
    ::testing::Values(
        GarbageCase{"RandomBytes", 1 << 20, Cr::AsItComes, mib(56), mib(150)},
        GarbageCase{"ManyCarriageReturns", 1 << 20, Cr::Half, mib(56), mib(150)},
        GarbageCase{"TenMegabytesWithoutCr", 10'000'000, Cr::None, mib(125), mib(200)}),
    [](const ::testing::TestParamInfo<GarbageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace faults
