#include "channel/at_channel.h"

#include <utility>

#include "base/serial_port.h"
#include "channel/reply_table.h"

AtChannel::AtChannel(EventLoop& loop, std::function<void(const Text&)> write)
    : write_(std::move(write)) {
    patience_ = loop.makeTimer(Millis(1000), [this] {
        patience_->stop();
        if (inFlight_) finish(AtAnswer{AtAnswer::End::NoAnswer, {}, std::move(answer_.lines), 0});
    });
}

void AtChannel::ask(AtCommand command) {
    enqueue(std::move(command), false);
}

void AtChannel::askNext(AtCommand command) {
    enqueue(std::move(command), true);
}

void AtChannel::enqueue(AtCommand command, bool first) {
    if (inFlight_ && inFlight_->givesWay) finish(AtAnswer{AtAnswer::End::Superseded, {}, {}, 0});
    if (first)
        queue_.push_front(std::move(command));
    else
        queue_.push_back(std::move(command));
    pump();
}

void AtChannel::pump() {
    // A command's callbacks may ask for more: those are queued, and this loop writes them.
    if (pumping_) return;
    pumping_ = true;
    while (!inFlight_ && !queue_.empty()) {
        AtCommand command = std::move(queue_.front());
        queue_.pop_front();
        try {
            write_(command.text + u"\r");
        } catch (const CommError& e) {
            if (command.done) command.done(AtAnswer{AtAnswer::End::WriteFailed, {}, {}, e.number()});
            continue;
        }
        answer_ = AtAnswer{};
        stage_ = Stage::Answer;
        inFlight_ = std::move(command);
        patience_->startOnce(inFlight_->patience);
        if (inFlight_->written) inFlight_->written();
    }
    pumping_ = false;
    if (idle()) notifyIdle();
}

void AtChannel::finish(AtAnswer answer) {
    patience_->stop();
    AtCommand command = std::move(*inFlight_);
    inFlight_.reset();
    if (command.done) command.done(answer);
    pump();
}

void AtChannel::lineReceived(const Text& line) {
    if (!inFlight_) return;  // unasked, or the late answer of a command given up on
    if (line == inFlight_->text) return;  // the modem's echo of the command
    const LineKind kind = classifyLine(line);
    const bool takesBody = static_cast<bool>(inFlight_->prompted);
    if (kind == LineKind::Prompt && takesBody) {
        if (stage_ == Stage::Answer) {
            stage_ = Stage::Prompted;
            inFlight_->prompted();
        }
        return;
    }
    if (!inFlight_->alsoOk.empty() && line == inFlight_->alsoOk) {
        finish(AtAnswer{AtAnswer::End::Ok, line, std::move(answer_.lines), 0});
        return;
    }
    if (isFinal(kind)) {
        // A command that takes a body: before its prompt only a refusal answers it, and
        // between the prompt and the body nothing does.
        if (takesBody && (stage_ == Stage::Prompted || (stage_ == Stage::Answer && kind == LineKind::Ok)))
            return;
        finish(AtAnswer{kind == LineKind::Ok ? AtAnswer::End::Ok : AtAnswer::End::Error, line,
                        std::move(answer_.lines), 0});
        return;
    }
    if (kind == LineKind::Information ||
        ((kind == LineKind::Unsolicited || kind == LineKind::Restart) &&
         answersCommand(line, inFlight_->text)))
        answer_.lines.push_back(line);
}

void AtChannel::partialLine(const Text& partial) {
    if (inFlight_ && inFlight_->prompted && stage_ == Stage::Answer &&
        classifyLine(partial) == LineKind::Prompt) {
        stage_ = Stage::Prompted;
        inFlight_->prompted();
    }
}

void AtChannel::writeBody(const Text& body, Millis patience) {
    write_(body);
    write_(u"\x1a\r");
    stage_ = Stage::Body;
    patience_->startOnce(patience);
}

void AtChannel::cancelBody() {
    write_(u"\x1b");
    stage_ = Stage::Body;  // the modem answers the ESC as the command's result
}

void AtChannel::writeRaw(const Text& text) {
    write_(text);
}

void AtChannel::hurry(Millis patience) {
    if (inFlight_) patience_->startOnce(patience);
}

void AtChannel::dropQueued() {
    std::deque<AtCommand> dropped = std::exchange(queue_, {});
    for (AtCommand& command : dropped)
        if (command.done) command.done(AtAnswer{AtAnswer::End::PortClosed, {}, {}, 0});
    if (idle()) notifyIdle();
}

void AtChannel::portClosed() {
    patience_->stop();
    std::deque<AtCommand> ended = std::exchange(queue_, {});
    if (inFlight_) ended.push_front(std::move(*std::exchange(inFlight_, std::nullopt)));
    for (AtCommand& command : ended)
        if (command.done) command.done(AtAnswer{AtAnswer::End::PortClosed, {}, {}, 0});
    pump();
}

bool AtChannel::busy() const {
    return !queue_.empty() || (inFlight_ && !inFlight_->givesWay);
}

void AtChannel::whenIdle(std::function<void()> then) {
    whenIdle_ = std::move(then);
    if (idle()) notifyIdle();
}

void AtChannel::notifyIdle() {
    if (auto then = std::exchange(whenIdle_, nullptr)) then();
}
