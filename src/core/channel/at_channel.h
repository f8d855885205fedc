// The one way onto the wire. It writes one command at a time, hands that command's answer
// (its lines and its final result) to whoever asked, and writes the next only once the
// one before is answered or its patience is spent; the bodies of messages and ESC go
// through it too. Each received line comes to it once, already read (its kind): the
// channel decides how the line stands to the command in flight (echo, answer, result, or
// nobody's), and the session shows the line before the channel tells anybody what the
// line settled.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/event_loop.h"
#include "base/serial_port.h"
#include "channel/at_command.h"
#include "channel/modem_line.h"

class AtChannel {
public:
    // Writes to `port`; the session opens and closes it.
    AtChannel(SerialPort& port, EventLoop& loop);

    // Queued behind what is already waiting; goes out as soon as nothing is in flight.
    void ask(AtCommand command);
    // Goes out before anything already queued: the next step of a conversation that
    // must not be split (a message's settings, their put-back).
    void askNext(AtCommand command);

    // A complete line from the modem: its role and quietness are decided here.
    void read(ModemLine& line);
    // What has come of a line so far: the body prompt comes without a line end.
    void readPartial(const Text& partial);
    // Tells whoever asked what the last line read settled (a prompt, a final result).
    void deliver();

    // The body of the prompted command in flight, then its terminator; its answer is
    // awaited for `patience` from now. Throws CommError when it cannot be written.
    void writeBody(const Text& body, Millis patience);
    // The modem is to drop the body it may wait for: what of it has not gone out yet is
    // dropped, then ESC. The command's answer to that counts. Throws CommError.
    void cancelBody();
    // Part of the body written has not gone out on the line yet.
    bool bodyUnsent() const;
    // ESC outside any command: a modem left waiting for a body by a program before this
    // one drops it. Throws CommError.
    void escape();

    // The command in flight gets at most `patience` more for its answer.
    void hurry(Millis patience);
    // Every queued command ends as PortClosed; the one in flight goes on.
    void dropQueued();
    // The port has closed: the command in flight and every queued one end as PortClosed.
    void portClosed();

    // A command is in flight or waiting that does not give way.
    bool busy() const;
    bool idle() const { return !inFlight_ && queue_.empty(); }
    // Each is called once, as soon as nothing is in flight or queued (at once if so now).
    void whenIdle(std::function<void()> then);

private:
    enum class Stage { Answer, Prompted, Body };
    void enqueue(AtCommand command, bool first);
    void write(const Text& text);
    // The modem prompts for a body: told to the command that takes one, ESC otherwise.
    void prompt();
    // True when the line is the modem's echo of the next line of the body written.
    bool isBodyEcho(const Text& line);
    // The line is one of a stored message's own lines in the answer.
    bool isMessageLine(const ModemLine& line);
    void decide(ModemLine& line, bool promptSeen);
    // A final result for the command in flight.
    void result(ModemLine& line);
    // A line during a quiet command (or the AT after an unanswered one).
    void quietAnswer(ModemLine& line, bool ownAnswer);
    void pump();
    // The command in flight ends with this answer, told at the next deliver().
    void settle(AtAnswer answer);
    void finish(AtAnswer answer);
    void notifyIdle();

    SerialPort& port_;
    std::unique_ptr<Timer> patience_;
    std::deque<AtCommand> queue_;
    std::optional<AtCommand> inFlight_;
    AtAnswer answer_;  // of the command in flight, so far
    Stage stage_ = Stage::Answer;
    std::optional<AtAnswer> settled_;  // the command in flight has ended so: not told yet
    bool promptPending_ = false;       // the modem prompted: not told yet
    bool partialPrompt_ = false;  // what has come of a line so far is a prompt, told already
    bool echoing_ = false;  // the modem echoed the command in flight
    Text echo_;             // the body written, as its echo would come (no LF)
    std::size_t echoAt_ = 0;  // how much of it has come back
    bool afterAnswerLine_ = false;  // the line before was the quiet command's own answer
    std::optional<std::size_t> messageAt_;  // lines of the stored message seen so far
    // A command went unanswered: its answer may still come. Before the next command a
    // bare AT makes sure the modem has finished, and what comes before its OK is nobody's.
    bool unsettled_ = false;
    bool syncing_ = false;         // the command in flight is that AT
    bool echoesCommands_ = false;  // the modem echoed the last command answered
    bool pumping_ = false;
    bool unaskedNext_ = false;  // the line before brings a message on this one
    std::vector<std::function<void()>> whenIdle_;
};
