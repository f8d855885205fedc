#include "sms/message_send.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "sms/message_check.h"

namespace {

// From its command the modem may take this long to prompt for the body; without the
// prompt the body would run as commands.
constexpr Millis promptPatience{10000};
// The body goes out this long after the command at the soonest.
constexpr Millis minimumWait{2000};
// The modem's verdict may take this long after the body (a slow network).
constexpr Millis verdictPatience{60000};
// The note comes this long after the body at the soonest.
constexpr Millis verdictWait{500};
// Each command that sets up or puts back a message's settings may take this long.
constexpr Millis setupPatience{5000};
// As the port is about to close, the modem may take this long over each command.
constexpr Millis closingPatience{2000};

// The value a modem answers a read with: `+CSCS: "IRA"` with prefix u"+CSCS: " gives
// u"\"IRA\"".
std::optional<Text> valueOf(const AtAnswer& answer, const Text& prefix) {
    for (const Text& line : answer.lines)
        if (line.starts_with(prefix) && line.size() > prefix.size())
            return line.substr(prefix.size());
    return std::nullopt;
}

bool latin1Only(const Text& text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
}

// ASCII that a modem in IRA turns into GSM 7-bit itself: the backtick has no GSM code.
bool iraText(const Text& text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80 && c != u'`'; });
}

}  // namespace

MessageSend::MessageSend(ModemSession& session, EventLoop& loop, Events events)
    : session_(session),
      channel_(session.channel()),
      events_(std::move(events)),
      // A phone joins the parts of a long message by sender and reference: a program
      // started again should not begin with the reference it began with last time.
      reference_(static_cast<std::uint8_t>(loop.now().count() / 1000003)) {
    timer_ = loop.makeOneShot([this] {
        timer_->stop();
        waited_ = true;
        if (stage_ == Stage::Prompting)
            promptedOrWaited();
        else if (stage_ == Stage::Body)
            verdictOrWaited();
    });
    session_.join(*this);
}

void MessageSend::start(const Text& number, const Text& body, const SmsParts& parts, bool report) {
    stage_ = Stage::SetUp;
    report_ = report;
    references_.clear();
    sent_ = false;
    number_ = number;
    body_ = body;
    parts_ = parts;
    triedAgain_ = false;
    note_.reset();
    putBack_.clear();
    pdus_.clear();
    part_ = 0;
    if (plainSms(body, parts)) return sendAsText(body, true);
    // The modem is asked which character set it reads text mode in.
    setUp(u"AT+CSCS?", [this](const AtAnswer& a) { charsetKnown(a); }, {}, true);
}

void MessageSend::charsetKnown(const AtAnswer& a) {
    // A board that only relays answers a command it does not know with a bare ERROR: it
    // knows no character sets, and the text goes as typed. A modem's own refusal (+CME
    // ERROR) or a restart says nothing of the kind.
    if (a.end == AtAnswer::End::Error && a.result == u"ERROR") {
        if (latin1Only(body_) && latin1Only(number_)) return sendAsText(body_, false);
        return conclude(u"SMS Msg send FAILED: the modem cannot say its character set (" +
                        a.result + u"), and this text has letters it cannot take as typed!");
    }
    // A modem that refuses to say, or answers without saying, gets the message in PDU
    // mode, which arrives intact whatever its character set.
    if (a.end == AtAnswer::End::Error && errorNumber(a.result) >= 0) return sendAsPdus(parts_);
    if (!a.ok()) return conclude(failedSetup(u"AT+CSCS?", a));
    const auto charset = valueOf(a, u"+CSCS: ");
    const bool oneGsmSms = parts_.coding == SmsCoding::Gsm7 && parts_.parts.size() == 1;
    // A modem reading IRA or ISO 8859-1 turns the text into GSM 7-bit itself: a text of
    // that alphabet in one SMS goes out as typed.
    const bool asTyped = charset && oneGsmSms &&
                         ((*charset == u"\"IRA\"" && iraText(body_)) ||
                          (*charset == u"\"8859-1\"" && latin1Only(body_)));
    if (asTyped) return sendAsText(body_, false);
    sendAsPdus(parts_);
}

void MessageSend::sendAsText(const Text& body, bool first) {
    if (!report_) return sendCommand(u"AT+CMGS=" + number_, body, first);
    // "+CSMP: <fo>,<vp>,<pid>,<dcs>": the first octet asks for a report (TP-SRR) for this
    // message alone; the others stay as they are.
    setUp(u"AT+CSMP?", [this, body](const AtAnswer& a) {
        std::optional<Text> now = a.ok() ? valueOf(a, u"+CSMP: ") : std::nullopt;
        const std::size_t comma = now ? now->find(u',') : Text::npos;
        int fo = -1;
        if (now && comma != Text::npos && comma > 0 && comma <= 3) {
            fo = 0;
            for (std::size_t i = 0; i < comma; ++i)
                fo = (*now)[i] >= u'0' && (*now)[i] <= u'9' && fo >= 0 ? fo * 10 + ((*now)[i] - u'0') : -1;
        }
        // A modem that cannot say its settings: the message goes without a report.
        if (fo < 0 || fo > 255 || (fo & 0x20)) {
            if (fo < 0) report_ = false;
            return sendCommand(u"AT+CMGS=" + number_, body, false);
        }
        const Text rest = now->substr(comma);
        setUp(u"AT+CSMP=" + decimal(fo | 0x20) + rest, [this, body](const AtAnswer& set) {
            if (!set.ok()) report_ = false;  // refused: nothing changed, no report
            sendCommand(u"AT+CMGS=" + number_, body, false);
        }, u"AT+CSMP=" + decimal(fo) + rest);
    }, {}, first);
}

void MessageSend::sendAsPdus(const SmsParts& parts) {
    SubmitPdus made =
        submitPdus(number_, parts, parts.parts.size() > 1 ? ++reference_ : 0, report_);
    if (!made.error.empty()) return conclude(u"SMS Msg send FAILED: " + made.error);
    pdus_ = std::move(made.pdus);
    // PDU mode for the message; text mode is due back from the moment this goes out.
    const Text command = u"AT+CMGF=0";
    setUp(command, [this, command](const AtAnswer& a) {
        if (!a.ok()) return conclude(failedSetup(command, a));
        sendPart();
    }, u"AT+CMGF=1");
}

void MessageSend::sendPart() {
    const SubmitPdu& pdu = pdus_[part_];
    sendCommand(u"AT+CMGS=" + decimal(static_cast<long>(pdu.tpduLength)), pdu.hex, false);
}

namespace {

// What of a message in parts went out before the part that failed.
Text wentOut(std::size_t part) {
    if (part == 0) return {};
    if (part == 1) return u" (part 1 went out)";
    return u" (parts 1 to " + decimal(static_cast<long>(part)) + u" went out)";
}

}  // namespace

Text MessageSend::failed(const Text& why) const {
    if (pdus_.size() < 2) return u"SMS Msg send FAILED: " + why;
    return u"SMS Msg send FAILED: part " + decimal(static_cast<long>(part_ + 1)) + u" of " +
           decimal(static_cast<long>(pdus_.size())) + u": " + why + wentOut(part_);
}

Text MessageSend::unknown(const Text& why) const {
    if (pdus_.size() < 2) return u"SMS Msg send: " + why;
    return u"SMS Msg send: part " + decimal(static_cast<long>(part_ + 1)) + u" of " +
           decimal(static_cast<long>(pdus_.size())) + u": " + why + wentOut(part_);
}

Text MessageSend::portClosedNote() const {
    return failed(pdus_.size() < 2 ? u"the port was closed before the message went out!"
                                   : u"the port was closed before this part went out!");
}

void MessageSend::setUp(const Text& command, std::function<void(const AtAnswer&)> next,
                        const Text& putBack, bool first) {
    AtCommand c = atCommand(command, setupPatience);
    // A setting is due to go back from the moment its command goes out: should the port
    // close before the modem answers, the modem may still take it.
    if (!putBack.empty()) c.written = [this, putBack] { putBack_.insert(putBack_.begin(), putBack); };
    c.done = [this, next = std::move(next), putBack](const AtAnswer& a) {
        if (a.end == AtAnswer::End::WriteFailed) return writeFailed(a.commError);
        if (!putBack.empty() && !a.ok() && !closing()) {
            // Refused: nothing changed, nothing goes back.
            const auto at = std::find(putBack_.begin(), putBack_.end(), putBack);
            if (at != putBack_.end()) putBack_.erase(at);
        }
        if (closing() || a.end == AtAnswer::End::PortClosed) return conclude(portClosedNote());
        next(a);
    };
    if (first)
        channel_.ask(std::move(c));  // behind whatever was asked before
    else
        channel_.askNext(std::move(c));  // nothing else comes between the steps
}

Text MessageSend::failedSetup(const Text& command, const AtAnswer& answer) const {
    if (answer.end == AtAnswer::End::PortClosed) return portClosedNote();
    if (answer.end == AtAnswer::End::Error || answer.end == AtAnswer::End::Restart)
        return failed(answer.result);
    return failed(u"no answer to " + command);
}

void MessageSend::sendCommand(const Text& command, const Text& wireBody, bool first) {
    stage_ = Stage::Queued;
    command_ = command;
    wireBody_ = wireBody;
    AtCommand c = atCommand(command, promptPatience,
                            [this](const AtAnswer& a) { commandAnswered(a); });
    c.written = [this] {
        stage_ = Stage::Prompting;
        arrived_ = waited_ = false;
        events_.sending();
        timer_->startOnce(minimumWait);
    };
    c.prompted = [this] {
        arrived_ = true;
        promptedOrWaited();
    };
    if (first)
        channel_.ask(std::move(c));  // behind whatever was asked before
    else
        channel_.askNext(std::move(c));  // right after the set-up or the part before
}

void MessageSend::refused(const Text& result) {
    const Text note = failed(result);
    // A modem in PDU mode (restarted since it was put in text mode) refuses a text-mode
    // send command so. Nothing went out: once text mode is back, the message goes once.
    const bool mayBeMode = result == u"ERROR" || result == u"+CMS ERROR: 304";
    // A message in PDU mode is no text-mode send: not tried again. (A text-mode message
    // may have settings to put back too: its report asked for in AT+CSMP.)
    if (!mayBeMode || triedAgain_ || !pdus_.empty() || !events_.checkTextMode)
        return conclude(note);
    triedAgain_ = true;
    events_.checkTextMode([this, note](bool restored) {
        if (!restored || closing()) return conclude(note);
        sendCommand(command_, wireBody_, false);
    });
}

void MessageSend::promptedOrWaited() {
    // Not prompted yet: the modem is waited for, up to the command's patience.
    if (arrived_ && waited_ && !closing()) writeBody();
}

void MessageSend::writeBody() {
    try {
        channel_.writeBody(wireBody_, verdictPatience);
    } catch (const CommError& e) {
        return writeFailed(e.number());
    }
    stage_ = Stage::Body;
    arrived_ = waited_ = false;
    note_.reset();
    events_.sending();
    timer_->startOnce(verdictWait);
}

void MessageSend::commandAnswered(const AtAnswer& a) {
    using End = AtAnswer::End;
    if (a.end == End::WriteFailed) return writeFailed(a.commError);
    if (stage_ == Stage::Queued || stage_ == Stage::Prompting) {
        // No body went out.
        timer_->stop();
        if (a.end == End::PortClosed || closing()) return conclude(portClosedNote());
        try {
            // Refused, restarted, or never prompted: should the modem show its prompt after
            // all, ESC takes it back to commands.
            channel_.escape();
        } catch (const CommError& e) {
            return writeFailed(e.number());
        }
        // The modem started afresh: nothing went out.
        if (a.end == End::Restart) return conclude(failed(a.result));
        if (a.end == End::Error && !arrived_) return refused(a.result);
        if (a.end == End::Error) return conclude(failed(a.result));
        return conclude(failed(u"no prompt from the modem!"));
    }
    if (stage_ == Stage::Cancelled) return conclude(portClosedNote());
    // The body is out.
    if (a.end == End::Ok) {
        int reference = -1;
        if (const auto mr = valueOf(a, u"+CMGS: ")) {
            reference = 0;
            for (char16_t c : *mr)
                reference = c >= u'0' && c <= u'9' && reference >= 0 && reference < 1000
                                ? reference * 10 + (c - u'0')
                                : -1;
        }
        references_.push_back(reference);
    }
    if (a.end == End::Ok && !closing() && part_ + 1 < pdus_.size()) {
        // This part went: the next follows at once, nothing in between.
        ++part_;
        timer_->stop();
        return sendPart();
    }
    Text note;
    if (a.end == End::Ok) {
        note = u"SMS Msg send OK!";
        sent_ = pdus_.empty() || part_ + 1 == pdus_.size();  // closing may cut it short
        // Reports can be matched only by the references the modem gave every part.
        const bool known = std::none_of(references_.begin(), references_.end(),
                                        [](int r) { return r < 0 || r > 255; });
        if (report_ && known && events_.reportsDue) events_.reportsDue(number_, references_);
    }
    else if (a.end == End::Error || a.end == End::Restart)
        note = failed(a.result);
    else if (a.end == End::PortClosed || closing())
        note = unknown(u"the port was closed before the modem answered!");
    else
        note = unknown(u"no answer from the modem!");
    if (waited_ || closing()) return conclude(note);
    note_ = note;  // said once the half second is over
}

void MessageSend::verdictOrWaited() {
    if (note_) return conclude(*note_);
    events_.sending();  // a slow network: waited for, up to the verdict's patience
}

void MessageSend::conclude(const Text& note) {
    stage_ = Stage::PutBack;
    timer_->stop();
    note_ = note;
    putBackNext();
}

void MessageSend::putBackNext() {
    if (putBack_.empty()) return end(*note_);
    const Text command = putBack_.front();
    putBack_.erase(putBack_.begin());
    channel_.askNext(
        atCommand(command, closing() ? closingPatience : setupPatience, [this](const AtAnswer& a) {
            // The port is gone: nothing more can go back.
            if (a.end == AtAnswer::End::PortClosed || a.end == AtAnswer::End::WriteFailed)
                putBack_.clear();
            putBackNext();
        }));
}

void MessageSend::end(const Text& note) {
    stage_ = Stage::Idle;
    events_.ended(note);
}

void MessageSend::writeFailed(int number) {
    stage_ = Stage::Idle;
    timer_->stop();
    putBack_.clear();
    events_.commError(number);
    events_.ended(Text());
}

bool MessageSend::drain() {
    if (!busy()) return false;
    timer_->stop();
    try {
        // A modem left waiting for a body would swallow whatever comes next: what of the
        // body has not gone out yet is dropped, so that the ESC reaches it at once.
        const bool awaitingBody = stage_ == Stage::Prompting;
        const bool bodyDraining = stage_ == Stage::Body && !note_ && channel_.bodyUnsent();
        if (awaitingBody || bodyDraining) {
            stage_ = Stage::Cancelled;
            channel_.cancelBody();
        }
    } catch (const CommError&) {
        // The port is gone already.
    }
    if (putBack_.empty()) {
        // The verdict is in and only the half second was left: the note is said now.
        if (stage_ == Stage::Body && note_) conclude(*note_);
        return false;
    }
    channel_.dropQueued();
    if (channel_.idle())
        conclude(note_ ? *note_ : portClosedNote());  // between two steps
    else
        channel_.hurry(closingPatience);  // the modem finishes what it works on first
    return true;
}
