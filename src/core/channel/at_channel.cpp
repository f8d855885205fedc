#include "channel/at_channel.h"

#include <algorithm>
#include <utility>

namespace {

// How long the modem may take to answer the AT that follows a command gone unanswered.
constexpr Millis syncPatience{1000};
const Text syncCommand = u"AT";

bool isHexLine(const Text& line) {
    return !line.empty() && std::all_of(line.begin(), line.end(), [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    });
}

}  // namespace

AtChannel::AtChannel(SerialPort& port, EventLoop& loop) : port_(port) {
    patience_ = loop.makeOneShot([this] {
        patience_->stop();
        if (!inFlight_ || settled_) return;
        // Its answer may still come: the next command is not to take it for its own.
        if (!inFlight_->givesWay && !syncing_) unsettled_ = true;
        finish(AtAnswer{AtAnswer::End::NoAnswer, {}, std::move(answer_.lines), 0});
    });
}

void AtChannel::ask(AtCommand command) {
    enqueue(std::move(command), false);
}

void AtChannel::askNext(AtCommand command) {
    enqueue(std::move(command), true);
}

void AtChannel::enqueue(AtCommand command, bool first) {
    if (inFlight_ && inFlight_->givesWay && !settled_)
        finish(AtAnswer{AtAnswer::End::Superseded, {}, {}, 0});
    if (first)
        queue_.push_front(std::move(command));
    else
        queue_.push_back(std::move(command));
    pump();
}

void AtChannel::write(const Text& text) {
    port_.Output(text);
}

void AtChannel::pump() {
    // A command's callbacks may ask for more: those are queued, and this loop writes them.
    if (pumping_) return;
    pumping_ = true;
    while (!inFlight_ && !queue_.empty()) {
        if (unsettled_ && !queue_.front().givesWay) {
            // The command before went unanswered: a bare AT first, and whatever comes
            // before its OK is nobody's answer.
            unsettled_ = false;
            port_.traceNote(u"no answer in time: AT first, so that a late answer is nobody's");
            AtCommand sync = atCommand(syncCommand, syncPatience);
            sync.quiet = true;
            queue_.push_front(std::move(sync));
            syncing_ = true;
        } else {
            syncing_ = false;
        }
        AtCommand command = std::move(queue_.front());
        queue_.pop_front();
        try {
            write(command.text + u"\r");
        } catch (const CommError& e) {
            syncing_ = false;
            if (command.done) command.done(AtAnswer{AtAnswer::End::WriteFailed, {}, {}, e.number()});
            continue;
        }
        answer_ = AtAnswer{};
        stage_ = Stage::Answer;
        settled_.reset();
        promptPending_ = false;
        echoing_ = false;
        echo_.clear();
        echoAt_ = 0;
        afterAnswerLine_ = false;
        messageAt_.reset();
        inFlight_ = std::move(command);
        patience_->startOnce(inFlight_->patience);
        if (inFlight_->written) inFlight_->written();
    }
    pumping_ = false;
    if (idle()) notifyIdle();
}

void AtChannel::settle(AtAnswer answer) {
    patience_->stop();
    settled_ = std::move(answer);
}

void AtChannel::finish(AtAnswer answer) {
    patience_->stop();
    settled_.reset();
    promptPending_ = false;
    AtCommand command = std::move(*inFlight_);
    inFlight_.reset();
    syncing_ = false;
    // Whether the modem echoes, as its last answer showed.
    if (answer.end == AtAnswer::End::Ok || answer.end == AtAnswer::End::Error)
        echoesCommands_ = echoing_;
    if (command.done) command.done(answer);
    pump();
}

void AtChannel::read(ModemLine& line) {
    // A prompt seen as it came, without a line end, and ended by the next line: the same
    // prompt, not a new one.
    const bool promptSeen = std::exchange(partialPrompt_, false);
    line.role = ModemLine::Role::Unasked;
    // The message an unasked "+CMT:" brings is nobody's answer, whatever it says.
    if (std::exchange(unaskedNext_, false)) return;
    // Unasked, or the late answer of a command given up on.
    if (inFlight_ && !settled_) decide(line, promptSeen);
    if (line.role == ModemLine::Role::Unasked && line.kind == LineKind::Unsolicited)
        unaskedNext_ = carriesNextLine(line.text);
}

void AtChannel::decide(ModemLine& line, bool promptSeen) {
    using Role = ModemLine::Role;
    const AtCommand& command = *inFlight_;
    const Text& text = line.text;
    if (text == command.text) {
        echoing_ = true;  // the modem's echo of the command: it echoes the body too
        line.role = Role::Echo;
        line.quiet = command.quiet;
        return;
    }
    if (stage_ == Stage::Body && isBodyEcho(text)) {
        line.role = Role::Echo;
        return;
    }
    if (isMessageLine(line)) {
        line.role = Role::Answer;
        answer_.lines.push_back(text);
        return;
    }
    const LineKind kind = line.kind;
    const bool ownAnswer = answersCommand(text, command.text);
    if (kind == LineKind::Prompt) {
        line.role = Role::Result;
        if (!promptSeen) prompt();
        return;
    }
    // The modem has started afresh: a body is no longer awaited after any of its start-up
    // lines, and a command is forgotten at its RDY (the lines after it come while the
    // module already takes commands).
    const bool restartEnds = stage_ != Stage::Answer || text.ends_with(u"RDY");
    if (kind == LineKind::Restart && !ownAnswer && restartEnds) {
        settle(AtAnswer{AtAnswer::End::Restart, text, std::move(answer_.lines), 0});
        return;
    }
    if (kind == LineKind::Restart && !ownAnswer) return;
    // The AT after an unanswered command: a result before its echo, from a modem that
    // echoes, is the late answer of the command before.
    if (syncing_ && isFinal(kind) && echoesCommands_ && !echoing_) return;
    if (!command.alsoOk.empty() && text == command.alsoOk) {
        line.role = Role::Result;
        line.quiet = command.quiet;
        settle(AtAnswer{AtAnswer::End::Ok, text, std::move(answer_.lines), 0});
        return;
    }
    if (isFinal(kind)) return result(line);
    if (command.quiet || syncing_) return quietAnswer(line, ownAnswer);
    if (kind == LineKind::Information || ownAnswer) {
        line.role = Role::Answer;
        answer_.lines.push_back(text);
    }
}

void AtChannel::result(ModemLine& line) {
    // A command that takes a body: before its prompt only a refusal answers it. After the
    // prompt, any result means the modem no longer waits for the body.
    const AtCommand& command = *inFlight_;
    const bool takesBody = static_cast<bool>(command.prompted);
    if (takesBody && stage_ == Stage::Answer && line.kind == LineKind::Ok) return;
    const bool ok = line.kind == LineKind::Ok && !(takesBody && stage_ == Stage::Prompted);
    line.role = ModemLine::Role::Result;
    line.quiet = command.quiet;
    settle(AtAnswer{ok ? AtAnswer::End::Ok : AtAnswer::End::Error, line.text,
                    std::move(answer_.lines), 0});
}

void AtChannel::quietAnswer(ModemLine& line, bool ownAnswer) {
    // Only the quiet command's own lines are quiet: "+CMGR: ..." and the PDU after it.
    // The board speaking meanwhile is logged as ever; during the AT after an unanswered
    // command, nothing but its echo and result is anybody's.
    const bool own = !syncing_ && (ownAnswer || (afterAnswerLine_ && isHexLine(line.text)));
    afterAnswerLine_ = !syncing_ && ownAnswer;
    if (!own) return;
    line.role = ModemLine::Role::Answer;
    line.quiet = true;
    answer_.lines.push_back(line.text);
}

bool AtChannel::isMessageLine(const ModemLine& modemLine) {
    const Text& line = modemLine.text;
    const AtCommand& command = *inFlight_;
    if (command.messageHeader.empty()) return false;
    if (!messageAt_) {
        if (line.starts_with(command.messageHeader)) messageAt_ = 0;
        return false;
    }
    const std::vector<Text>& expected = command.messageLines;
    if (*messageAt_ >= expected.size()) return false;
    const Text& want = expected[*messageAt_];
    // The modem gives the text in its own character set: a letter it lacks comes as '?',
    // an escaped one may take two. A line that says what a result says is the message's
    // only where the message says exactly that; one far from the text ends the watch.
    const bool fits = line == want || (line.size() >= want.size() && line.size() <= 2 * want.size());
    const LineKind kind = modemLine.kind;
    const bool looksFinal = isFinal(kind) || kind == LineKind::Prompt || kind == LineKind::Restart;
    if (!fits || (looksFinal && line != want)) {
        messageAt_ = expected.size();
        return false;
    }
    ++*messageAt_;
    return true;
}

void AtChannel::readPartial(const Text& partial) {
    const bool isPrompt = classifyLine(partial) == LineKind::Prompt;
    const bool seenBefore = std::exchange(partialPrompt_, isPrompt);
    if (isPrompt && !seenBefore && inFlight_ && !settled_) prompt();
}

void AtChannel::prompt() {
    if (stage_ != Stage::Answer) return;  // told once; a multi-line body prompts again
    if (!inFlight_->prompted) {
        // The modem waits for a body that nobody will send (it was left at the prompt by a
        // program before this one): ESC takes it back to commands.
        stage_ = Stage::Body;
        try {
            write(u"\x1b");
        } catch (const CommError&) {
            // The port is gone: its close says so.
        }
        return;
    }
    stage_ = Stage::Prompted;
    promptPending_ = true;
}

void AtChannel::deliver() {
    if (!inFlight_) return;
    if (settled_) {
        AtAnswer answer = std::move(*settled_);
        return finish(std::move(answer));
    }
    if (std::exchange(promptPending_, false)) inFlight_->prompted();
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
    write(body);
    write(u"\x1a\r");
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
    // What of the body has not gone out yet is dropped, so that the ESC reaches the
    // modem at once.
    port_.setOutBufferCount(0);
    write(u"\x1b");
    stage_ = Stage::Body;  // the modem answers the ESC as the command's result
}

bool AtChannel::bodyUnsent() const {
    return port_.PortOpen() && port_.OutBufferCount() > 0;
}

void AtChannel::escape() {
    write(u"\x1b");
}

void AtChannel::hurry(Millis patience) {
    if (inFlight_ && !settled_) patience_->startOnce(patience);
}

void AtChannel::dropQueued() {
    std::deque<AtCommand> dropped = std::exchange(queue_, {});
    for (AtCommand& command : dropped)
        if (command.done) command.done(AtAnswer{AtAnswer::End::PortClosed, {}, {}, 0});
    if (idle()) notifyIdle();
}

void AtChannel::portClosed() {
    patience_->stop();
    settled_.reset();
    promptPending_ = false;
    partialPrompt_ = false;
    unsettled_ = syncing_ = false;  // a new port, a new modem perhaps: nothing late to come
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
    whenIdle_.push_back(std::move(then));
    if (idle()) notifyIdle();
}

void AtChannel::notifyIdle() {
    for (auto& then : std::exchange(whenIdle_, {}))
        if (then) then();
}
