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
        echoing_ = false;
        echo_.clear();
        echoAt_ = 0;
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

bool AtChannel::quietLine(const Text& line) const {
    if (!inFlight_ || !inFlight_->quiet) return false;
    const LineKind kind = classifyLine(line);
    return kind != LineKind::Unsolicited && kind != LineKind::Restart;
}

void AtChannel::lineReceived(const Text& line) {
    // A prompt seen as it came, without a line end, and ended by the next line: the same
    // prompt, not a new one.
    const bool promptSeen = std::exchange(partialPrompt_, false);
    if (!inFlight_) return;  // unasked, or the late answer of a command given up on
    if (line == inFlight_->text) {
        echoing_ = true;  // the modem's echo of the command: it echoes the body too
        return;
    }
    if (stage_ == Stage::Body && isBodyEcho(line)) return;
    const LineKind kind = classifyLine(line);
    const bool takesBody = static_cast<bool>(inFlight_->prompted);
    if (kind == LineKind::Prompt) {
        if (!promptSeen) prompt();
        return;
    }
    if (kind == LineKind::Restart && !answersCommand(line, inFlight_->text)) {
        // The modem has started afresh: the command is forgotten, a body no longer awaited.
        finish(AtAnswer{AtAnswer::End::Error, line, std::move(answer_.lines), 0});
        return;
    }
    if (!inFlight_->alsoOk.empty() && line == inFlight_->alsoOk) {
        finish(AtAnswer{AtAnswer::End::Ok, line, std::move(answer_.lines), 0});
        return;
    }
    if (isFinal(kind)) {
        // A command that takes a body: before its prompt only a refusal answers it. After
        // the prompt, any result means the modem no longer waits for the body.
        if (takesBody && stage_ == Stage::Answer && kind == LineKind::Ok) return;
        const bool ok = kind == LineKind::Ok && !(takesBody && stage_ == Stage::Prompted);
        finish(AtAnswer{ok ? AtAnswer::End::Ok : AtAnswer::End::Error, line,
                        std::move(answer_.lines), 0});
        return;
    }
    if (kind == LineKind::Information ||
        ((kind == LineKind::Unsolicited || kind == LineKind::Restart) &&
         answersCommand(line, inFlight_->text)))
        answer_.lines.push_back(line);
}

void AtChannel::partialLine(const Text& partial) {
    const bool isPrompt = classifyLine(partial) == LineKind::Prompt;
    const bool seenBefore = std::exchange(partialPrompt_, isPrompt);
    if (isPrompt && !seenBefore && inFlight_) prompt();
}

void AtChannel::prompt() {
    if (stage_ != Stage::Answer) return;  // told once; a multi-line body prompts again
    if (!inFlight_->prompted) {
        // The modem waits for a body that nobody will send (it was left at the prompt by a
        // program before this one): ESC takes it back to commands.
        stage_ = Stage::Body;
        try {
            write_(u"\x1b");
        } catch (const CommError&) {
            // The port is gone: its close says so.
        }
        return;
    }
    stage_ = Stage::Prompted;
    inFlight_->prompted();
}

bool AtChannel::isBodyEcho(const Text& line) {
    // The body's lines as the receive path cuts them: a CR ends one, an LF is dropped,
    // and an empty one never comes.
    while (echoAt_ < echo_.size() && echo_[echoAt_] == u'\r') ++echoAt_;
    if (echoAt_ >= echo_.size()) return false;
    std::size_t end = echo_.find(u'\r', echoAt_);
    if (end == Text::npos) end = echo_.size();
    const std::u16string_view expected(echo_.data() + echoAt_, end - echoAt_);
    std::u16string_view seen(line);
    if (seen.ends_with(u'\x1a')) seen.remove_suffix(1);  // a modem that echoes the Ctrl-Z
    // Each line of the body may come behind its prompt ("> ").
    for (const std::u16string_view prompt : {u"> ", u">"})
        if (seen != expected && seen.starts_with(prompt) &&
            seen.substr(prompt.size()) == expected)
            seen.remove_prefix(prompt.size());
    if (seen != expected) {
        echoAt_ = echo_.size();  // no echo, or it has ended: lines from here are answers
        return false;
    }
    echoAt_ = end;
    return true;
}

void AtChannel::writeBody(const Text& body, Millis patience) {
    write_(body);
    write_(u"\x1a\r");
    stage_ = Stage::Body;
    // A modem that echoed the command echoes the body too: those lines are not its verdict.
    echo_.clear();
    if (echoing_)
        for (char16_t c : body)
            if (c != u'\n') echo_.push_back(c);
    echoAt_ = 0;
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
