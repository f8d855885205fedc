// One command for the modem and what became of it.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "base/event_loop.h"
#include "base/text.h"

struct AtAnswer {
    enum class End {
        Ok,          // a final result of success (or the line the command counts as one)
        Error,       // a final result of failure: `result` says which
        Restart,     // the modem started afresh and forgot the command: `result` is its line
        NoAnswer,    // no final result within the command's patience
        PortClosed,  // the port closed before the answer came
        WriteFailed, // the command could not be written: `commError` says why
        Superseded,  // a later command took its place (a knock)
    };
    End end = End::NoAnswer;
    Text result;               // the final result line
    std::vector<Text> lines;   // the lines of the answer before it, without the echo
    int commError = 0;

    bool ok() const { return end == End::Ok; }
};

struct AtCommand {
    Text text;  // without its carriage return
    // How long the modem may take to answer, from the moment the command goes out.
    Millis patience{5000};
    // Called once with the answer; may ask for further commands.
    std::function<void(const AtAnswer&)> done;
    // Called when the command has gone out.
    std::function<void()> written;
    // A command that takes a message body: called when the modem prompts for it. Before
    // the prompt only a refusal is the command's result (an OK is not); after it, a result
    // or a restart means the modem no longer waits for the body (it ends the command as
    // an Error or a Restart). Once the body is out, its echo is never the result: the
    // verdict follows it.
    std::function<void()> prompted;
    // A line that ends the answer as OK does: a board that answers the knock with its
    // own identification line.
    Text alsoOk;
    // A command that gives way: a command asked for while it waits for its answer goes
    // out at once, and this one ends as Superseded (the knock, which comes again).
    bool givesWay = false;
    // A command of the program's own making (a message read in PDU mode to decode it): its
    // echo and its own answer are shown on the status line but left out of the log.
    // Lines that are not its answer (the board speaking meanwhile) are logged as ever.
    bool quiet = false;
    // A stored message's own text, as the answer carries it after its header line
    // (`messageHeader`, "+CMGR:"): these lines are the message's, whatever they say, so
    // a text with a line "OK" does not end the answer.
    Text messageHeader;
    std::vector<Text> messageLines;
};

// A plain command: its text, its patience and what to do with its answer.
inline AtCommand atCommand(Text text, Millis patience,
                           std::function<void(const AtAnswer&)> done = nullptr) {
    AtCommand command;
    command.text = std::move(text);
    command.patience = patience;
    command.done = std::move(done);
    return command;
}
