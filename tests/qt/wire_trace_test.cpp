// The wire trace of a real serial port on a pseudo-terminal: the test plays the board on
// the master side and reads back the lines the trace file got.
#include "units/wire_trace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include "pty.h"
#include "support/port_reading.h"
#include "qt_serial_port.h"

namespace fs = std::filesystem;

namespace {

constexpr int comNumber = 5;

bool runUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done() && std::chrono::steady_clock::now() < giveUp)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The file's lines without their times; every line must start with one.
std::vector<std::string> linesOf(const fs::path& file) {
    static const std::regex timed(R"( *\d+\.\d{3} (.*))");
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, timed)) << "no time: " << line;
        lines.push_back(m[1]);
    }
    return lines;
}

unsigned modeOf(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st.st_mode & 0777;
}

class WireTraceTest : public ::testing::Test {
protected:
    WireTraceTest() : port(folder.path()) {
        folder.link(comNumber, pty.slave());
        port.setCommPort(comNumber);
        port.setSettings(u"9600,N,8,1");
        port.setHandshaking(0);
        port.OnComm = [this] {
            received += takeAll(port);
        };
    }

    // The board sends the bytes; true once the port took them all.
    bool boardSends(const std::string& bytes) {
        const std::size_t before = received.size();
        pty.write(bytes);
        return runUntil([&] { return received.size() == before + bytes.size(); });
    }

    Pty pty;
    TempFolder folder;
    std::optional<WireTrace> trace;  // outlives the port, which traces its closing
    QtSerialPort port;
    Text received;
};

TEST_F(WireTraceTest, AnExchangeShowsBothDirectionsEscapedAndThePortsEvents) {
    const fs::path file = folder.path() / "wire.trace";
    {
        std::ofstream(file) << "    9.000 an earlier run\n";  // appended to, never replaced
    }
    port.setTrace(&trace.emplace(file));
    const std::string device = fs::canonical(pty.slave()).string();

    folder.link(6, folder.path() / "nothing-here");
    port.setCommPort(6);
    EXPECT_THROW(port.setPortOpen(true), CommError);
    port.setCommPort(comNumber);
    port.setPortOpen(true);
    port.Output(u"AT+CMGS=\"+381641234567\"\r");
    EXPECT_EQ(pty.read(24), "AT+CMGS=\"+381641234567\"\r");
    ASSERT_TRUE(boardSends("\r\n> "));
    port.Output(Text(u"ma\u00e7 \\ ok\t") + char16_t(26) + u"\r");
    ASSERT_TRUE(boardSends("\r\n+CMGS: 7\r\n\r\nOK\r\n"));
    port.setPortOpen(false);
    port.setPortOpen(true);
    pty.closeMaster();
    ASSERT_TRUE(runUntil([&] { return !port.PortOpen(); }));
    EXPECT_THROW(port.Output(u"AT\r"), CommError);

    const std::vector<std::string> expected = {
        "an earlier run",
        "port com6 failed: 8002",
        "port com5 opened: " + device + " (9600,N,8,1)",
        R"(>> AT+CMGS="+381641234567"\r)",
        R"(<< \r\n> )",
        R"(>> ma\xe7 \\ ok\t\x1a\r)",
        R"(<< \r\n+CMGS: 7\r\n\r\nOK\r\n)",
        "port closed",
        "port com5 opened: " + device + " (9600,N,8,1)",
    };
    std::vector<std::string> lines = linesOf(file);
    ASSERT_GE(lines.size(), expected.size() + 2);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
    EXPECT_TRUE(lines[expected.size()].starts_with("device lost: ")) << lines[expected.size()];
    EXPECT_EQ(lines.back(), "write failed: 8012");
}

TEST_F(WireTraceTest, ANewFileIsPrivateAndPastItsLimitMovesToDotOne) {
    const fs::path file = folder.path() / "wire.trace";
    const fs::path older = folder.path() / "wire.trace.1";
    constexpr std::uint64_t limit = 200;
    port.setTrace(&trace.emplace(file, limit));
    EXPECT_EQ(modeOf(file), 0600u);
    port.setPortOpen(true);

    // Each line is 8 + 1 + 3 + 40 + 1 = 53 bytes: three fit in 200, the fourth rolls.
    std::vector<std::string> written;
    for (char c = 'a'; c < 'a' + 11; ++c) {
        written.push_back(std::string(39, c) + "\r");
        port.Output(latin1(written.back()));
    }
    auto traced = [](std::string bytes) {
        bytes.pop_back();
        return ">> " + bytes + "\\r";
    };
    // Lines 1-3 (event, a, b) went to the first file, c-e to the second, f-h to the
    // third (now wire.trace.1, having replaced the second), i-k to the file itself.
    EXPECT_EQ(linesOf(older), (std::vector<std::string>{traced(written[5]), traced(written[6]),
                                                        traced(written[7])}));
    EXPECT_EQ(linesOf(file), (std::vector<std::string>{traced(written[8]), traced(written[9]),
                                                       traced(written[10])}));
    EXPECT_LE(fs::file_size(file), limit);
    EXPECT_LE(fs::file_size(older), limit);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(older), 0600u);
}

}  // namespace
