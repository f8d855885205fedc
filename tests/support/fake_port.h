// A serial port with a scripted board on the far side, on the virtual clock. It keeps
// every byte the program wrote with the time it was written.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/serial_port.h"
#include "support/virtual_loop.h"
#include "units/port_settings.h"

class FakePort : public SerialPort {
public:
    explicit FakePort(VirtualLoop& loop) : loop_(loop) {}

    void setCommPort(std::int16_t number) override;
    std::int16_t CommPort() const { return commPort_; }
    void setSettings(const Text& settings) override;
    void setHandshaking(int mode) override { handshaking = mode; }
    bool PortOpen() const override { return open_; }
    void setPortOpen(bool open) override;
    void setDTREnable(bool on) override { dtr = on; }
    void setRTSEnable(bool on) override { rts = on; }
    void setRThreshold(int count) override { rThreshold = count; }
    int InBufferCount() const override { return static_cast<int>(inBuffer_.size() - readPos_); }
    std::string_view peekInput() const override {
        return std::string_view(inBuffer_).substr(readPos_);
    }
    void takeInput(std::size_t count) override;
    void Output(const Text& text) override;
    int OutBufferCount() const override;
    void setOutBufferCount(int count) override;
    int CommEvent() const override { return commEvent_; }

    // The board sends these bytes now; OnComm follows as a posted event once at least
    // rThreshold characters wait.
    void receive(const std::string& bytes);
    // The board sends these bytes after a delay.
    void receiveAfter(Nanos delay, std::string bytes);

    struct Write {
        Nanos at;
        std::string bytes;
    };
    std::vector<Write> writes;
    // Everything written, joined.
    std::string written() const;
    // Each write joined with '|' for readable expectations.
    std::string writeLog() const;
    // What has gone out on the line so far: every write, less what was dropped before it
    // went out (setOutBufferCount(0)). Closing lets the rest go out, as the real port does.
    std::string wire() const;
    // Time one byte takes on the line; 0 (the default): a write is on the line at once.
    Nanos perByte{0};

    // The board: called with every write while the port is open.
    std::function<void(const std::string& bytes)> board;
    // A number that the next open fails with (0: opens fine).
    int failOpenWith = 0;
    // Pulls the plug: the port closes and reports the loss as a posted event, as the
    // real port does when its device goes away. What waits to be taken stays (until the
    // next open); what had not gone out yet is lost.
    void unplug();

    int openCount = 0;
    int handshaking = -1;
    int rThreshold = 1;  // as QtSerialPort starts: OnComm as soon as one character waits
    bool dtr = true, rts = true;
    PortSettings settings;

private:
    // Moves what has gone out by now from the output queue to the line.
    void settle() const;

    VirtualLoop& loop_;
    mutable std::string wire_;
    mutable std::string outQueue_;  // written, not yet on the line
    mutable Nanos queueMoved_{0};   // when the queue's first byte started out
    std::int16_t commPort_ = 0;
    bool open_ = false;
    std::string inBuffer_;
    std::size_t readPos_ = 0;
    bool commPending_ = false;
    int commEvent_ = comEvReceive;
};
