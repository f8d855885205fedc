// What the window's logic relies on of its serial port, checked on both ports it runs
// against: the scripted FakePort of the unit tests on the virtual clock, and
// QtSerialPort on a pseudo-terminal. It keeps the fake honest.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include <QCoreApplication>
#include <QEventLoop>

#include "base/serial_port.h"
#include "pty.h"
#include "qt_serial_port.h"
#include "support/fake_port.h"
#include "support/port_reading.h"
#include "support/virtual_loop.h"

namespace {

using namespace std::chrono_literals;

// The fake port with its board and clock.
struct FakeBench {
    VirtualLoop loop;
    FakePort port{loop};

    void boardSends(const std::string& bytes) { port.receive(bytes); }
    // Runs events until `done` (the virtual clock needs no patience).
    void runUntil(const std::function<bool()>&) { loop.runFor(10ms); }
};

// The real port on a pseudo-terminal; the test is the board on the master side.
struct QtBench {
    Pty pty;
    TempFolder folder;
    QtSerialPort port{folder.path()};

    QtBench() {
        folder.link(5, pty.slave());
        port.setCommPort(5);
    }
    void boardSends(const std::string& bytes) { pty.write(bytes); }
    // Runs Qt's events until `done` (bounded), then a little longer, so that events
    // posted meanwhile are delivered too.
    void runUntil(const std::function<bool()>& done) {
        const auto giveUp = std::chrono::steady_clock::now() + 2s;
        while (!done() && std::chrono::steady_clock::now() < giveUp)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const auto extra = std::chrono::steady_clock::now() + 50ms;
        while (std::chrono::steady_clock::now() < extra)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

template <typename Bench>
class SerialPortContract : public ::testing::Test {
protected:
    SerialPortContract() {
        port().setSettings(u"9600,N,8,1");
        port().setHandshaking(0);
        port().setPortOpen(true);
        port().OnComm = [this] {
            if (port().CommEvent() == comEvReceive) ++events;
        };
    }

    SerialPort& port() { return bench.port; }
    // The board sends, and events run until `waiting` characters wait in the port.
    void boardSends(const std::string& bytes, int waiting) {
        bench.boardSends(bytes);
        bench.runUntil([&] { return port().InBufferCount() >= waiting; });
        ASSERT_EQ(port().InBufferCount(), waiting);
    }

    Bench bench;
    int events = 0;
};

using Benches = ::testing::Types<FakeBench, QtBench>;
class BenchNames {
public:
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, FakeBench> ? "FakePort" : "QtSerialPort";
    }
};
TYPED_TEST_SUITE(SerialPortContract, Benches, BenchNames);

TYPED_TEST(SerialPortContract, PeekShowsAllThatWaitsAndTakeRemovesItsFront) {
    SerialPort& port = this->port();
    EXPECT_EQ(port.peekInput(), "");
    this->boardSends("AT\r\xff\x01", 5);
    EXPECT_EQ(port.peekInput(), "AT\r\xff\x01");
    EXPECT_EQ(port.InBufferCount(), 5);  // looking takes nothing
    port.takeInput(3);
    EXPECT_EQ(port.InBufferCount(), 2);
    // What arrives later waits behind what was left.
    this->boardSends("OK", 4);
    EXPECT_EQ(port.peekInput(), "\xff\x01OK");
    port.takeInput(2);
    EXPECT_EQ(port.peekInput(), "OK");
    port.takeInput(2);
    EXPECT_EQ(port.InBufferCount(), 0);
    EXPECT_EQ(port.peekInput(), "");
}

TYPED_TEST(SerialPortContract, BytesThatArriveTogetherRaiseOneEvent) {
    // Both pieces are on the line before the loop runs again.
    this->bench.boardSends("OK");
    this->boardSends("\r\n", 4);
    EXPECT_EQ(this->events, 1);
    EXPECT_EQ(takeAll(this->port()), u"OK\r\n");
}

TYPED_TEST(SerialPortContract, EventsWaitForTheReceiveThreshold) {
    SerialPort& port = this->port();
    port.setRThreshold(0);  // no events at all
    this->boardSends("AB", 2);
    EXPECT_EQ(this->events, 0);
    takeAll(port);

    port.setRThreshold(3);
    this->boardSends("AB", 2);
    EXPECT_EQ(this->events, 0);
    this->boardSends("C", 3);
    EXPECT_EQ(this->events, 1);
}

TYPED_TEST(SerialPortContract, ASecondOpenFailsAsAlreadyOpen) {
    int number = 0;
    try {
        this->port().setPortOpen(true);
    } catch (const CommError& e) {
        number = e.number();
    }
    EXPECT_EQ(number, comm_error::portAlreadyOpen);
    EXPECT_TRUE(this->port().PortOpen());
}

TYPED_TEST(SerialPortContract, ClosingDropsWhatWaitsAndWritingThenFails) {
    SerialPort& port = this->port();
    this->port().setRThreshold(0);
    this->boardSends("left over", 9);
    port.setPortOpen(false);
    EXPECT_FALSE(port.PortOpen());
    EXPECT_EQ(port.InBufferCount(), 0);
    EXPECT_EQ(port.peekInput(), "");
    int number = 0;
    try {
        port.Output(u"AT\r");
    } catch (const CommError& e) {
        number = e.number();
    }
    EXPECT_EQ(number, comm_error::portNotOpen);
}

}  // namespace
