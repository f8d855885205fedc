// The one way commands reach the modem. It writes one command at a time, hands that
// command's answer (its lines and its final result) to whoever asked, and writes the
// next only once the one before is answered or its patience is spent. Every received
// line is also shown and logged by the form; the channel only decides whose it is.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "base/event_loop.h"
#include "channel/at_command.h"

class AtChannel {
public:
    // `write` puts text on the line and throws CommError when it cannot.
    AtChannel(EventLoop& loop, std::function<void(const Text&)> write);

    // Queued behind what is already waiting; goes out as soon as nothing is in flight.
    void ask(AtCommand command);
    // Goes out before anything already queued: the next step of a conversation that
    // must not be split (a message's settings, their put-back).
    void askNext(AtCommand command);

    // A complete line from the modem.
    void lineReceived(const Text& line);
    // What has come of a line so far: the body prompt comes without a line end.
    void partialLine(const Text& partial);

    // The body of the prompted command in flight, then its terminator; its answer is
    // awaited for `patience` from now. Throws CommError when it cannot be written.
    void writeBody(const Text& body, Millis patience);
    // ESC: the modem drops the body it waits for; the command's answer to that counts.
    void cancelBody();
    // Text written as it is, outside any command.
    void writeRaw(const Text& text);

    // The command in flight gets at most `patience` more for its answer.
    void hurry(Millis patience);
    // Every queued command ends as PortClosed; the one in flight goes on.
    void dropQueued();
    // The port has closed: the command in flight and every queued one end as PortClosed.
    void portClosed();

    // The line is the echo or answer of a quiet command in flight (not the modem
    // speaking unasked): the log leaves it out. Asked before the line is received.
    bool quietLine(const Text& line) const;

    // A command is in flight or waiting that does not give way.
    bool busy() const;
    bool idle() const { return !inFlight_ && queue_.empty(); }
    // Called once, as soon as nothing is in flight or queued (at once if so now).
    void whenIdle(std::function<void()> then);

private:
    enum class Stage { Answer, Prompted, Body };
    void enqueue(AtCommand command, bool first);
    // The modem prompts for a body: told to the command that takes one, ESC otherwise.
    void prompt();
    // True when the line is the modem's echo of the next line of the body written.
    bool isBodyEcho(const Text& line);
    void pump();
    void finish(AtAnswer answer);
    void notifyIdle();

    std::function<void(const Text&)> write_;
    std::unique_ptr<Timer> patience_;
    std::deque<AtCommand> queue_;
    std::optional<AtCommand> inFlight_;
    AtAnswer answer_;  // of the command in flight, so far
    Stage stage_ = Stage::Answer;
    bool partialPrompt_ = false;  // what has come of a line so far is a prompt, told already
    bool echoing_ = false;  // the modem echoed the command in flight
    Text echo_;             // the body written, as its echo would come (no LF)
    std::size_t echoAt_ = 0;  // how much of it has come back
    bool pumping_ = false;
    std::function<void()> whenIdle_;
};
