// The serial port as the window's logic sees it. Members carry the names of the
// serial-communications control the program was designed around; every failure is a
// CommError with its number.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/text.h"

// Failure numbers of the port.
namespace comm_error {
constexpr int invalidValue = 380;       // a settings text the port cannot use
constexpr int invalidPort = 8002;       // no such port: unmapped number or missing device
constexpr int portAlreadyOpen = 8005;   // held by another program
constexpr int permissionDenied = 8010;  // the user may not open the device
constexpr int portNotOpen = 8012;       // a read or write on a closed port
constexpr int cannotConfigure = 8015;   // the device refused the baud rate or framing
constexpr int ioError = 8020;           // the device failed or went away
constexpr int notLatin1 = 8025;         // text with a character that has no byte on the line
}  // namespace comm_error

class CommError : public std::runtime_error {
public:
    explicit CommError(int number);
    int number() const { return number_; }

private:
    int number_;
};

// The kinds of event OnComm reports.
constexpr int comEvReceive = 2;  // characters received
// The device failed or went away (unplugged, powered off): the port has closed itself.
// Received characters that were still waiting stay to be taken.
constexpr int comEvDeviceLost = 1012;

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // The port number; numbers below 1 are refused with 8002. Takes effect at the next open.
    virtual void setCommPort(std::int16_t number) = 0;
    // "baud,parity,data bits,stop bits", e.g. "9600,N,8,1"; may be set while open.
    virtual void setSettings(const Text& settings) = 0;
    // 0: no flow control.
    virtual void setHandshaking(int mode) = 0;

    virtual bool PortOpen() const = 0;
    virtual void setPortOpen(bool open) = 0;

    virtual void setDTREnable(bool on) = 0;
    virtual void setRTSEnable(bool on) = 0;
    // 1: OnComm as soon as one character waits.
    virtual void setRThreshold(int count) = 0;

    virtual int InBufferCount() const = 0;
    // The receive path's way in: every waiting character in one piece, one byte each,
    // left waiting until taken. The view holds until the port is next called or events
    // run.
    virtual std::string_view peekInput() const = 0;
    // Takes the first `count` waiting characters (no more than wait).
    virtual void takeInput(std::size_t count) = 0;
    // Writes the text whole, in order, without waiting for an answer.
    virtual void Output(const Text& text) = 0;
    // Characters written and not yet gone out on the line.
    virtual int OutBufferCount() const = 0;
    // 0 drops every written character that has not gone out yet (no other value is taken).
    virtual void setOutBufferCount(int count) = 0;

    // The kind of the event being reported (comEvReceive, comEvDeviceLost).
    virtual int CommEvent() const = 0;
    // A note in plain words for the port's trace, where it keeps one.
    virtual void traceNote(const Text& /*note*/) {}
    // Raised on the window's thread when characters arrive or the device is lost.
    std::function<void()> OnComm;
};

// Text to line bytes, one character to one byte; fails with notLatin1 on a wider character.
std::string toLineBytes(const Text& text);
