// QtSerialPort on a pseudo-terminal: the test is the board on the master side. What the
// logic relies on of either port (opening, closing, draining, a lost device) is checked
// on both in serial_port_contract_test.cpp; here, what only the real port has.
#include "qt_serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include "units/port_mapping.h"
#include "qt_event_loop.h"
#include "pty.h"
#include "support/comm_error_of.h"
#include "support/port_reading.h"

namespace {

constexpr int comNumber = 5;

// Every byte value once, as the line carries it and as the logic sees it.
std::string allBytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

Text allChars() {
    return latin1(allBytes());
}

// Runs Qt's events until done() or two seconds passed; returns done().
bool runUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done() && std::chrono::steady_clock::now() < giveUp)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}


class QtSerialPortTest : public ::testing::Test {
protected:
    QtSerialPortTest() : port(folder.path()) {
        folder.link(comNumber, pty.slave());
        port.setCommPort(comNumber);
        port.setSettings(u"9600,N,8,1");
        port.setHandshaking(0);
    }

    // Collects everything received through OnComm, as the logic would.
    void collectInto(Text& received) {
        port.OnComm = [this, &received] {
            EXPECT_EQ(port.CommEvent(), comEvReceive);
            received += takeAll(port);
        };
    }

    termios deviceTermios() {
        termios t{};
        EXPECT_EQ(::tcgetattr(port.device().handle(), &t), 0);
        return t;
    }

    Pty pty;
    TempFolder folder;
    QtSerialPort port;
};

struct Mapping {
    int number;
    const char* device;  // empty: no device for that number
};

TEST(PortMapping, NumbersWithoutALinkUseTheFixedTable) {
    const TempFolder empty;
    const Mapping table[] = {{1, "/dev/ttyS0"},
                             {32, "/dev/ttyS31"},
                             {33, "/dev/ttyUSB0"},
                             {64, "/dev/ttyUSB31"},
                             {65, "/dev/ttyACM0"},
                             {96, "/dev/ttyACM31"},
                             {0, ""},
                             {97, ""},
                             {-1, ""}};
    for (const Mapping& m : table)
        EXPECT_EQ(comPortDevice(m.number, empty.path()), std::filesystem::path(m.device))
            << "port " << m.number;
}

TEST(PortMapping, ALinkBesideTheExecutableWins) {
    const TempFolder folder;
    folder.link(3, "/dev/null");
    EXPECT_EQ(comPortDevice(3, folder.path()), folder.path() / "com3");
    EXPECT_EQ(comPortDevice(4, folder.path()), "/dev/ttyS3");
}

TEST_F(QtSerialPortTest, RefusesPortNumbersBelowOne) {
    for (int number : {0, -1, -32768}) {
        EXPECT_EQ(commErrorOf([&] { port.setCommPort(static_cast<std::int16_t>(number)); }),
                  comm_error::invalidPort)
            << number;
        EXPECT_EQ(port.CommPort(), comNumber);
    }
}

TEST_F(QtSerialPortTest, RefusesSettingsItCannotUse) {
    EXPECT_EQ(commErrorOf([&] { port.setSettings(u"9600,X,8,1"); }), comm_error::invalidValue);
}

TEST_F(QtSerialPortTest, OpeningAMissingDeviceFailsWithInvalidPort) {
    folder.link(7, folder.path() / "nothing-here");
    struct Case {
        std::int16_t number;
        const char* what;
    };
    for (const Case& c : {Case{7, "a link to nothing"}, Case{97, "a number with no device"}}) {
        port.setCommPort(c.number);
        EXPECT_EQ(commErrorOf([&] { port.setPortOpen(true); }), comm_error::invalidPort) << c.what;
        EXPECT_FALSE(port.PortOpen()) << c.what;
    }
}

// The board's link goes with its device (unplugged): the port waits for the link rather
// than opening the fixed table's device of the same number (com1: /dev/ttyS0).
TEST_F(QtSerialPortTest, APortOpenedThroughItsLinkDoesNotFallBackToTheTable) {
    folder.link(1, pty.slave());
    port.setCommPort(1);
    port.setPortOpen(true);
    ASSERT_TRUE(port.PortOpen());
    port.setPortOpen(false);
    std::filesystem::remove(folder.path() / "com1");
    EXPECT_EQ(commErrorOf([&] { port.setPortOpen(true); }), comm_error::invalidPort);
    EXPECT_FALSE(port.PortOpen());
    folder.link(1, pty.slave());  // back
    port.setPortOpen(true);
    EXPECT_TRUE(port.PortOpen());
}

TEST_F(QtSerialPortTest, OpensTheDeviceTheLinkNamesAndClosesAgain) {
    port.setPortOpen(true);
    ASSERT_TRUE(port.PortOpen());
    port.Output(u"AT\r");
    EXPECT_EQ(pty.read(3), "AT\r");
    port.setPortOpen(false);
    EXPECT_FALSE(port.PortOpen());
    port.setPortOpen(false);  // closing a closed port is no error
    EXPECT_FALSE(port.PortOpen());
}

TEST_F(QtSerialPortTest, AppliesTheSettingsOnOpenAndWhileOpen) {
    port.setSettings(u"19200,N,8,2");
    port.setPortOpen(true);
    termios t = deviceTermios();
    EXPECT_EQ(::cfgetospeed(&t), B19200);
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);

    port.setSettings(u"115200,n,8,1");
    t = deviceTermios();
    EXPECT_EQ(::cfgetospeed(&t), B115200);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
}

// Whether the kernel keeps 7 data bits with parity on a pseudo-terminal (newer ones
// force 8 bits without parity there, which QSerialPort reports as a failure).
bool ptyKeepsSevenBitsWithParity(const std::filesystem::path& slave) {
    const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    ::tcgetattr(fd, &t);
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB;
    ::tcsetattr(fd, TCSANOW, &t);
    ::tcgetattr(fd, &t);
    ::close(fd);
    return (t.c_cflag & CSIZE) == CS7 && (t.c_cflag & PARENB);
}

TEST_F(QtSerialPortTest, FramingTheDeviceRefusesFailsAsCannotConfigure) {
    if (ptyKeepsSevenBitsWithParity(pty.slave()))
        GTEST_SKIP() << "this kernel's pseudo-terminals take any framing";
    // While open: refused, and the port stays open.
    port.setPortOpen(true);
    EXPECT_EQ(commErrorOf([&] { port.setSettings(u"9600,E,7,1"); }), comm_error::cannotConfigure);
    EXPECT_TRUE(port.PortOpen());
    // At the open: refused, and the port is left closed.
    port.setPortOpen(false);
    EXPECT_EQ(commErrorOf([&] { port.setPortOpen(true); }), comm_error::cannotConfigure);
    EXPECT_FALSE(port.PortOpen());
    port.setSettings(u"9600,N,8,1");
    port.setPortOpen(true);
    EXPECT_TRUE(port.PortOpen());
}

TEST_F(QtSerialPortTest, ModemLinesOnAPseudoTerminalAreNoError) {
    port.setDTREnable(true);  // closed: remembered for the open
    port.setRTSEnable(false);
    port.setPortOpen(true);
    for (bool on : {true, false, true}) {
        port.setDTREnable(on);
        port.setRTSEnable(on);
    }
    EXPECT_TRUE(port.PortOpen());
    EXPECT_EQ(port.device().error(), QSerialPort::NoError);
}

TEST_F(QtSerialPortTest, EveryByteValueArrivesUnchanged) {
    port.setRThreshold(1);
    Text received;
    collectInto(received);
    port.setPortOpen(true);
    pty.write(allBytes());
    EXPECT_TRUE(runUntil([&] { return received.size() >= 256; }));
    EXPECT_EQ(received, allChars());
    EXPECT_EQ(port.InBufferCount(), 0);
}

TEST_F(QtSerialPortTest, AHandlerThatPausesHearsOfBytesArrivingMeanwhile) {
    QtEventLoop loop;
    int depth = 0, deepest = 0;
    Text received;
    port.OnComm = [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        received += takeAll(port);
        if (depth == 1) {
            // The board answers while this handler pauses, as the logic's pauses do.
            pty.write("second");
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (deepest < 2 && std::chrono::steady_clock::now() < giveUp)
                loop.runPending(loop.now() + Millis(50));
        }
        --depth;
    };
    port.setPortOpen(true);
    pty.write("first");
    ASSERT_TRUE(runUntil([&] { return received.size() >= 11; }));
    EXPECT_EQ(deepest, 2);
    EXPECT_EQ(received, u"firstsecond");
}

TEST_F(QtSerialPortTest, OutputWritesEveryByteValueUnchanged) {
    port.setPortOpen(true);
    port.Output(allChars());
    EXPECT_EQ(pty.read(256), allBytes());
}

TEST_F(QtSerialPortTest, OutputFailures) {
    struct Case {
        bool open;
        Text text;
        int error;
    };
    const Case cases[] = {{true, u"AT\u0100", comm_error::notLatin1},
                          {true, u"\u20AC", comm_error::notLatin1},
                          {false, u"AT", comm_error::portNotOpen}};
    for (const Case& c : cases) {
        if (port.PortOpen() != c.open) port.setPortOpen(c.open);
        EXPECT_EQ(commErrorOf([&] { port.Output(c.text); }), c.error) << utf8(c.text);
    }
    port.setPortOpen(true);
    EXPECT_EQ(pty.read(1, std::chrono::milliseconds(200)), "")
        << "nothing of a refused text reaches the line";
}

TEST_F(QtSerialPortTest, TheFarEndClosingClosesThePortWithoutSpinning) {
    port.setPortOpen(true);
    int errors = 0;
    QObject::connect(&port.device(), &QSerialPort::errorOccurred,
                     [&](QSerialPort::SerialPortError e) { errors += e != QSerialPort::NoError; });
    pty.closeMaster();
    EXPECT_TRUE(runUntil([&] { return !port.PortOpen(); }));
    // Keep the loop running a while: a port left open reports its error without end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_LE(errors, 3);
    EXPECT_EQ(commErrorOf([&] { port.Output(u"AT\r"); }), comm_error::portNotOpen);
    EXPECT_NE(commErrorOf([&] { port.setPortOpen(true); }), 0);
}

}  // namespace
