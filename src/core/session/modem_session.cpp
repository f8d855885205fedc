#include "session/modem_session.h"

#include <utility>

#include "units/line_framing.h"

ModemSession::ModemSession(SerialPort& port, EventLoop& loop)
    : MSComm1(port), loop_(loop), channel_(port, loop) {
    // The port's events run while the port closes too: the modem's answers end the close.
    MSComm1.OnComm = [this] {
        try {
            OnComm();
        } catch (const CommError& e) {
            if (events_.commError) events_.commError(e.number());
        }
    };
}

ModemSession::~ModemSession() {
    MSComm1.OnComm = nullptr;
}

void ModemSession::configure(std::int16_t portNumber, const Text& settings) {
    MSComm1.setCommPort(portNumber);
    MSComm1.setSettings(settings);
}

void ModemSession::search(const Text& ident) {
    ident_ = ident;
    lastFinding_ = Finding::None;
    if (state_ != State::Closing && state_ != State::Ended) state_ = State::Searching;
}

void ModemSession::open(const Text& settings) {
    MSComm1.setSettings(settings);
    MSComm1.setHandshaking(0);
    const bool opening = !MSComm1.PortOpen();
    if (opening) MSComm1.setPortOpen(true);
    MSComm1.setDTREnable(false);
    MSComm1.setRTSEnable(false);
    MSComm1.setRThreshold(1);
    if (state_ == State::Closed) state_ = State::Searching;
    // A modem may still wait for a message body that nobody will finish (the adapter
    // pulled during a send, a program killed): ESC drops it before the knock would
    // become its text. A modem in command mode ignores it.
    if (opening) channel_.escape();
}

void ModemSession::OnComm() {
    if (MSComm1.CommEvent() == comEvDeviceLost) return deviceLost();
    if (MSComm1.CommEvent() != comEvReceive) return;
    // Everything waiting is taken a line at a time, each line handled before the next.
    // What waits arrived by now: a line begun here is timed now (the clock read once an
    // event); one begun in an earlier event keeps the time it began with.
    const WallMillis arrived = loop_.wallNow();
    for (;;) {
        const std::string_view waiting = MSComm1.peekInput();
        if (waiting.empty()) break;
        if (RxLine.empty()) rxLineTime_ = arrived;
        Text line;
        MSComm1.takeInput(frameBytes(RxLine, waiting, line));
        if (!line.empty()) lineReceived(std::move(line), rxLineTime_);
    }
    // The modem's prompt for a message body comes without a line end.
    channel_.readPartial(RxLine);
    channel_.deliver();
}

void ModemSession::lineReceived(Text text, WallMillis time) {
    ModemLine line = readModemLine(std::move(text), time);
    channel_.read(line);
    Finding finding = Finding::None;
    if ((state_ == State::Searching || state_ == State::Resuming) && line.text == ident_) {
        finding = state_ == State::Resuming ? Finding::FoundAgain : Finding::Found;
        state_ = State::Found;
        lastFinding_ = finding;
    }
    if (events_.received) events_.received(line, finding);
    channel_.deliver();
    if (line.role == ModemLine::Role::Unasked) unsolicited_.dispatch(line);
}

void ModemSession::deviceLost() {
    // Said now, not only at the next command: a found board may sit quiet for hours.
    if (events_.commError) events_.commError(comm_error::ioError);
    channel_.portClosed();
    for (Conversation* c : conversations_) c->portGone();
    if (state_ != State::Found && state_ != State::Resuming) return;
    // The board had been found: it is searched for again the same way, and the adapter
    // may come back (even as another device node behind the same link).
    const bool first = state_ == State::Found;  // not lost again before it was found
    state_ = State::Resuming;
    if (events_.deviceLost) events_.deviceLost(first);
}

void ModemSession::close(std::function<void()> then) {
    if (then) afterClose_.push_back(std::move(then));
    if (state_ == State::Closing) return;  // the close under way runs it too
    if (!MSComm1.PortOpen()) return closeNow();
    before_ = state_;
    state_ = State::Closing;
    // What waits its turn never goes out; what the conversations put back comes after.
    channel_.dropQueued();
    bool wait = false;
    for (Conversation* c : conversations_) wait = c->drain() || wait;
    if (!wait) return closeNow();
    channel_.whenIdle([this] { closeNow(); });
}

void ModemSession::end(std::function<void()> then) {
    ending_ = true;
    close(std::move(then));
}

void ModemSession::closeNow() {
    try {
        MSComm1.setPortOpen(false);
    } catch (const CommError&) {
        // Closed either way.
    }
    // Whatever was in flight or waiting on the port ends with it.
    channel_.portClosed();
    for (Conversation* c : conversations_) c->portGone();
    if (state_ == State::Closing) state_ = before_;
    // A search goes on where it was (the knocks open the port again); a board found is
    // found no more once its port is closed.
    if (state_ == State::Found) state_ = State::Closed;
    if (ending_) state_ = State::Ended;
    for (auto& then : std::exchange(afterClose_, {})) then();
}
