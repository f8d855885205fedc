// The session with the modem: the one owner of the conversation with the board. It opens,
// configures and closes the serial port, cuts what arrives into lines, reads each line
// once (its kind), has the AT channel decide whose it is, shows it through the form, and
// then hands it on: to the command it answers, or to the parts that claimed its code.
// The board's life is one state:
//
//   Closed ──search──▶ Searching ──the identification line──▶ Found
//     ▲                   ▲                                     │ the device went away
//     │                   └──────── Resuming ◀──────────────────┘ (opened again each knock;
//     │                                 └── found again ──▶ Found   the log is kept)
//   Closing ◀── close (Set, SAVE-CLOSE, the end): each conversation drains, then the port
//     │         closes and the state is Closed, or Ended when the program ends.
//
// Text mode, a message on its way and a message read are its conversations: they ask for
// commands through its channel and drain when it closes.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/event_loop.h"
#include "base/serial_port.h"
#include "channel/at_channel.h"
#include "channel/modem_line.h"
#include "session/conversation.h"
#include "session/unsolicited_codes.h"

class ModemSession {
public:
    enum class State { Closed, Searching, Found, Resuming, Closing, Ended };
    // What a line did to the search.
    enum class Finding { None, Found, FoundAgain };

    struct Events {
        // Every complete line, read, before anybody acts on it: to be shown and logged.
        std::function<void(const ModemLine& line, Finding finding)> received;
        // The device of a board found went away (the port has closed itself): the knocks
        // open the port again until it is back. `first`: the first loss since it was found.
        std::function<void(bool first)> deviceLost;
        // The port failed with this number while reading.
        std::function<void(int number)> commError;
    };

    ModemSession(SerialPort& port, EventLoop& loop);
    ~ModemSession();
    ModemSession(const ModemSession&) = delete;
    ModemSession& operator=(const ModemSession&) = delete;

    void setEvents(Events events) { events_ = std::move(events); }
    AtChannel& channel() { return channel_; }
    UnsolicitedCodes& unsolicited() { return unsolicited_; }
    // A conversation takes part in closing and hears of the port going.
    void join(Conversation& conversation) { conversations_.push_back(&conversation); }

    // The port's number and its settings text ("9600,N,8,1"), for the next open. Throws
    // CommError when the port refuses them.
    void configure(std::int16_t portNumber, const Text& settings);
    // The search starts (again): the board is found by the first line equal to `ident`.
    void search(const Text& ident);
    // Opens the port if it is closed (a modem left waiting for a body is told to drop
    // it) with `settings`; throws CommError when it cannot.
    void open(const Text& settings);

    // Closes the port: each conversation drains first, the modem answering as it goes;
    // then the port closes and `then` runs.
    void close(std::function<void()> then = nullptr);
    // The program ends: as close, and the state is Ended.
    void end(std::function<void()> then);

    State state() const { return state_; }
    bool found() const { return state_ == State::Found; }
    bool resuming() const { return state_ == State::Resuming; }
    bool closing() const { return state_ == State::Closing; }
    bool ending() const { return ending_; }
    // What has come of a line so far, without its line end.
    const Text& partialLine() const { return RxLine; }
    // How the board was last found: after the device went away, or afresh.
    Finding lastFinding() const { return lastFinding_; }

private:
    void OnComm();
    void lineReceived(Text text, WallMillis time);
    void deviceLost();
    void closeNow();

    SerialPort& MSComm1;
    EventLoop& loop_;
    AtChannel channel_;
    UnsolicitedCodes unsolicited_;
    std::vector<Conversation*> conversations_;
    Events events_;
    State state_ = State::Closed;
    State before_ = State::Closed;  // the state a close began in
    bool ending_ = false;
    Finding lastFinding_ = Finding::None;
    Text ident_;
    // The part of a line received so far: it lives across receive events, and when its
    // first byte arrived.
    Text RxLine;
    WallMillis rxLineTime_ = 0;
    std::vector<std::function<void()>> afterClose_;
};
