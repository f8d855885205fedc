// What the window's logic relies on of its serial port, checked on both ports it runs
// against: the scripted FakePort of the unit tests on the virtual clock, and
// QtSerialPort on a pseudo-terminal. It keeps the fake honest.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <optional>
#include <vector>
#include <filesystem>

#include <QCoreApplication>
#include <QEventLoop>

#include "base/serial_port.h"
#include "pty.h"
#include "qt_serial_port.h"
#include "support/comm_error_of.h"
#include "support/fake_port.h"
#include "support/file_rights.h"
#include "support/port_reading.h"
#include "support/virtual_loop.h"

namespace {

using namespace std::chrono_literals;

// Why an open fails, made so on either port.
enum class OpenBlock { noSuchPort, heldByAnother, notAllowed };

// The fake port with its board and clock.
struct FakeBench {
    VirtualLoop loop;
    FakePort port{loop};
    std::size_t lineRead = 0;

    void boardSends(const std::string& bytes) { port.receive(bytes); }
    // Runs events until `done` (the virtual clock needs no patience).
    void runUntil(const std::function<bool()>&) { loop.runFor(10ms); }
    void runFor(Nanos time) { loop.runFor(time); }
    // A line slower than the program writes: what is written queues up.
    void slowLine() { port.perByte = 1ms; }
    // What reached the board since it last looked, after as long as the real bench waits.
    std::string boardGets(std::size_t) {
        loop.runFor(500ms);
        const std::string wire = port.wire();
        const std::string got = wire.substr(lineRead);
        lineRead = wire.size();
        return got;
    }
    void unplug() { port.unplug(); }
    // The board comes back (on the fake: the same port, its failures scripted).
    void plugBackIn() {}
    void block(OpenBlock why) {
        port.failOpenWith = why == OpenBlock::noSuchPort      ? comm_error::invalidPort
                            : why == OpenBlock::heldByAnother ? comm_error::portAlreadyOpen
                                                              : comm_error::permissionDenied;
    }
    void unblock() { port.failOpenWith = 0; }
};

// The real port on a pseudo-terminal; the test is the board on the master side.
struct QtBench {
    std::optional<Pty> pty{std::in_place};
    TempFolder folder;
    QtSerialPort port{folder.path()};
    std::optional<QtSerialPort> other;  // another program's hold on the device
    std::optional<PermissionsHold> hold;

    QtBench() {
        folder.link(5, pty->slave());
        port.setCommPort(5);
    }
    ~QtBench() { unblock(); }
    void boardSends(const std::string& bytes) { pty->write(bytes); }
    // Runs Qt's events until `done` (bounded), then a little longer, so that events
    // posted meanwhile are delivered too.
    void runUntil(const std::function<bool()>& done) {
        const auto giveUp = std::chrono::steady_clock::now() + 2s;
        while (!done() && std::chrono::steady_clock::now() < giveUp)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        runFor(50ms);
    }
    void runFor(Nanos time) {
        const auto until = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // A pseudo-terminal whose master does not read takes a few kilobytes and no more.
    void slowLine() {}
    std::string boardGets(std::size_t count) { return pty->read(count, 500ms); }
    // The far end goes, as a USB adapter pulled out takes its device with it.
    void unplug() { pty->closeMaster(); }
    // Plugged in again: a new device behind the same port number.
    void plugBackIn() {
        pty.emplace();
        std::filesystem::remove(folder.path() / "com5");
        folder.link(5, pty->slave());
    }
    void block(OpenBlock why) {
        switch (why) {
            case OpenBlock::noSuchPort:
                std::filesystem::remove(folder.path() / "com5");
                break;
            case OpenBlock::heldByAnother:
                other.emplace(folder.path());
                other->setCommPort(5);
                other->setPortOpen(true);
                break;
            case OpenBlock::notAllowed:
                // Root's right to pass over the device's mode is set aside too.
                std::filesystem::permissions(pty->slave(), std::filesystem::perms::none);
                hold.emplace();
                break;
        }
    }
    void unblock() {
        hold.reset();
        std::error_code ec;
        std::filesystem::permissions(pty->slave(), std::filesystem::perms(0620), ec);
        other.reset();
        if (!std::filesystem::is_symlink(folder.path() / "com5")) folder.link(5, pty->slave());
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
            heard.push_back(port().CommEvent());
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
    int events = 0;          // receive events
    std::vector<int> heard;  // every event's kind, in turn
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
    EXPECT_EQ(commErrorOf([&] { this->port().setPortOpen(true); }), comm_error::portAlreadyOpen);
    EXPECT_TRUE(this->port().PortOpen());
}

// The numbers the logic shows for a port it cannot open; the port stays closed, asks
// nothing, and opens once the cause is gone.
TYPED_TEST(SerialPortContract, AnOpenThatFailsSaysWhyAndLeavesThePortClosed) {
    SerialPort& port = this->port();
    struct Case {
        const char* name;
        OpenBlock why;
        int number;
    };
    const Case cases[] = {
        {"no such port", OpenBlock::noSuchPort, comm_error::invalidPort},
        {"held by another port", OpenBlock::heldByAnother, comm_error::portAlreadyOpen},
        {"the user may not open it", OpenBlock::notAllowed, comm_error::permissionDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port.setPortOpen(false);
        this->bench.block(c.why);
        EXPECT_EQ(commErrorOf([&] { port.setPortOpen(true); }), c.number);
        EXPECT_FALSE(port.PortOpen());
        EXPECT_EQ(commErrorOf([&] { port.Output(u"AT\r"); }), comm_error::portNotOpen);
        this->bench.unblock();
        port.setPortOpen(true);
        EXPECT_TRUE(port.PortOpen());
        port.Output(u"AT\r");
        EXPECT_EQ(this->bench.boardGets(3), "AT\r");
    }
    this->bench.runFor(50ms);
    EXPECT_TRUE(this->heard.empty());
}
TYPED_TEST(SerialPortContract, ClosingDropsWhatWaitsAndWritingThenFails) {
    SerialPort& port = this->port();
    this->port().setRThreshold(0);
    this->boardSends("left over", 9);
    port.setPortOpen(false);
    EXPECT_FALSE(port.PortOpen());
    EXPECT_EQ(port.InBufferCount(), 0);
    EXPECT_EQ(port.peekInput(), "");
    EXPECT_EQ(commErrorOf([&] { port.Output(u"AT\r"); }), comm_error::portNotOpen);
}

// A close hands what was written to the line first: the last command is not lost.
TYPED_TEST(SerialPortContract, WhatWasWrittenGoesOutWhenThePortCloses) {
    this->bench.slowLine();
    SerialPort& port = this->port();
    port.Output(u"AT+CMGD=1\r");
    port.setPortOpen(false);
    EXPECT_EQ(port.OutBufferCount(), 0);
    EXPECT_EQ(this->bench.boardGets(10), "AT+CMGD=1\r");
}

// A long text still going out when the port must close: what has not gone out is
// dropped, so that a last byte (the ESC that takes a modem back from its prompt) reaches
// the line before the close, however full the output was.
TYPED_TEST(SerialPortContract, DroppingWhatWaitsToGoOutLetsALastByteOutFirst) {
    this->bench.slowLine();
    SerialPort& port = this->port();
    const std::string body(1 << 20, 'x');
    port.Output(latin1(body));
    this->bench.runFor(100ms);  // some of it out; the board does not keep up
    const int waiting = port.OutBufferCount();
    EXPECT_GT(waiting, 0);
    EXPECT_LT(waiting, static_cast<int>(body.size()));
    EXPECT_EQ(commErrorOf([&] { port.setOutBufferCount(1); }), comm_error::invalidValue);
    EXPECT_EQ(port.OutBufferCount(), waiting) << "a refused value drops nothing";
    port.setOutBufferCount(0);
    EXPECT_EQ(port.OutBufferCount(), 0);
    port.Output(u"\x1b");
    port.setPortOpen(false);
    const std::string got = this->bench.boardGets(body.size() + 1);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), '\x1b');
    EXPECT_LT(got.size(), body.size());
    EXPECT_EQ(got.find_first_not_of('x'), got.size() - 1);
}

// The device goes away (unplugged): the port closes itself and says so in an event of
// its own, after the event for what arrived before; what arrived stays to be taken, and
// what was still to go out is gone with the device.
TYPED_TEST(SerialPortContract, ALostDeviceClosesThePortAndSaysSoAfterWhatArrived) {
    SerialPort& port = this->port();
    this->bench.slowLine();
    port.Output(latin1(std::string(1 << 20, 'x')));
    this->boardSends("\r\nRING\r\n", 8);
    ASSERT_EQ(this->heard, std::vector<int>{comEvReceive});
    this->bench.unplug();
    this->bench.runUntil([&] { return this->heard.size() >= 2; });
    EXPECT_EQ(this->heard, (std::vector<int>{comEvReceive, comEvDeviceLost}));
    EXPECT_FALSE(port.PortOpen());
    EXPECT_EQ(port.peekInput(), "\r\nRING\r\n");
    EXPECT_EQ(port.OutBufferCount(), 0);
    EXPECT_EQ(commErrorOf([&] { port.Output(u"AT\r"); }), comm_error::portNotOpen);
    // Said once: nothing more follows while the port stays closed.
    this->bench.runFor(200ms);
    EXPECT_EQ(this->heard.size(), 2u);

    // Plugged in again and opened: a fresh start, nothing of the old device waits or
    // goes out.
    this->bench.plugBackIn();
    port.setPortOpen(true);
    EXPECT_EQ(port.InBufferCount(), 0);
    EXPECT_EQ(port.peekInput(), "");
    this->bench.boardGets(1 << 21);  // whatever reached the old device
    port.Output(u"AT\r");
    EXPECT_EQ(this->bench.boardGets(3), "AT\r");
    this->boardSends("OK\r\n", 4);
    EXPECT_EQ(this->heard.back(), comEvReceive);
}

}  // namespace
