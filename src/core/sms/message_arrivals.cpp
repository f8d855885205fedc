#include "sms/message_arrivals.h"

#include <algorithm>
#include <utility>

#include "sms/arrival_notes.h"
#include "sms/cmgr_header.h"
#include "sms/read_pdu.h"
#include "sms/text_mode_body.h"

namespace {

// Each command may take this long; as the port is about to close, less.
constexpr Millis patience{5000};
constexpr Millis closingPatience{2000};
// While another conversation is under way, whether it is over is asked this often.
constexpr Millis turnPeriod{500};
// A restart's start-up lines come within a few seconds; announcements are set after
// the last of them, once the module takes SMS commands again.
constexpr Millis afterRestartDelay{3000};
constexpr Millis afterReadyDelay{1500};
// A modem that refused to announce is asked again at the next counts, this many times.
constexpr int setUpTries = 3;
// Messages remembered as handed on, so that none is handed on twice.
constexpr std::size_t seenKept = 4096;

Text upper(Text text) {
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return text;
}

}  // namespace

MessageArrivals::MessageArrivals(ModemSession& session, EventLoop& loop, Events events)
    : session_(session), channel_(session.channel()), loop_(loop), events_(std::move(events)) {
    waitTurn_ = loop.makeOneShot([this] {
        waitTurn_->stop();
        next();
    });
    watch_ = loop.makeTimer(watchPeriod, [this] {
        if (!session_.found() || running_ || !work_.empty()) return;
        queue({setUpFailures_ < setUpTries ? Job::SetUp : Job::Count, {}});
    });
    afterRestart_ = loop.makeOneShot([this] {
        afterRestart_->stop();
        if (session_.found()) start();
    });
    joinWait_ = loop.makeOneShot([this] {
        joinWait_->stop();
        joinWaitEnded();
    });
    session_.join(*this);
    UnsolicitedCodes& codes = session_.unsolicited();
    codes.claim(u"+CMTI:", [this](const ModemLine& line) { announced(line); });
    codes.claim(u"+CDSI:", [this](const ModemLine& line) { announced(line); });
    // A module's own word for a full storage: SIM800's +CIEV: "SMSFULL",1, Quectel's
    // +QIND: "smsfull",...
    for (const Text code : {u"+CIEV:", u"+QIND:"})
        codes.claim(code, [this](const ModemLine& line) {
            Text upperLine = upper(line.text);
            if (upperLine.find(u"SMSFULL") != Text::npos && session_.found()) storageFullSeen();
        });
    codes.claim(u"+CMT:", [this](const ModemLine& line) { direct(line); });
    codes.claimRestarts([this](const ModemLine&) { restarted(); });
}

void MessageArrivals::start() {
    listening_ = true;
    unreadUnknown_ = true;
    setUpFailures_ = 0;
    // A set-up already waiting does it.
    for (const Work& w : work_)
        if (w.job == Job::SetUp) return;
    queue({Job::SetUp, {}});
}

void MessageArrivals::whenShown(std::function<void()> then) {
    const bool reading = running_ || readingQueued();
    const bool unknown = listening_ && session_.found() && (unreadUnknown_ || watching_);
    if (!reading && !unknown) return then();
    whenShown_.push_back(std::move(then));
    if (unknown && !reading) queue({Job::ListUnread, {}});
}

bool MessageArrivals::readingQueued() const {
    return std::any_of(work_.begin(), work_.end(), [](const Work& w) {
        return w.job == Job::Read || w.job == Job::ListUnread || w.job == Job::SetUp;
    });
}

void MessageArrivals::startSoon() {
    afterRestart_->startOnce(afterReadyDelay);
}

void MessageArrivals::readAll() {
    queue({Job::ListAll, {}});
}

void MessageArrivals::countAgain() {
    for (const Work& w : work_)
        if (w.job == Job::Count) return;
    queue({Job::Count, {}});
}

void MessageArrivals::storageFullSeen() {
    lastUsed_.reset();
    countAgain();
}

void MessageArrivals::queue(Work work) {
    work_.push_back(std::move(work));
    next();
}

void MessageArrivals::next() {
    if (running_ || work_.empty()) return;
    if (!session_.found() || session_.closing() || session_.ending()) return;
    // Never inside another conversation: a message going out in parts leaves the line
    // idle between them, in PDU mode.
    if (!channel_.idle() || (events_.othersBusy && events_.othersBusy())) {
        waitTurn_->startOnce(turnPeriod);
        return;
    }
    running_ = true;
    const Work work = work_.front();
    work_.pop_front();
    switch (work.job) {
        case Job::SetUp: return setUp();
        case Job::Read: return read(work.at);
        case Job::ListUnread: return list(false);
        case Job::ListAll: return list(true);
        case Job::Count: return count(true);
    }
}

void MessageArrivals::finish() {
    running_ = false;
    const bool reading = readingQueued();
    // Nothing that may have arrived is left to read: what waited for that goes now (its
    // commands queue before this conversation's next job).
    if (!reading && !whenShown_.empty())
        for (auto& then : std::exchange(whenShown_, {})) then();
    next();
}

void MessageArrivals::abandon() {
    running_ = false;
    pduMode_ = false;
    work_.clear();
    // The port is gone or going: a delete that waited goes its way (and fails there).
    for (auto& then : std::exchange(whenShown_, {})) then();
}

void MessageArrivals::command(const Text& text, bool first,
                              std::function<void(const AtAnswer&)> then) {
    AtCommand c = atCommand(text, session_.closing() ? closingPatience : patience,
                            [this, text, then = std::move(then)](const AtAnswer& a) {
                                if (a.end == AtAnswer::End::WriteFailed) {
                                    abandon();
                                    if (events_.commError) events_.commError(a.commError);
                                    return;
                                }
                                if (a.end == AtAnswer::End::PortClosed) return abandon();
                                // The port is about to close: nothing more is asked but
                                // text mode back.
                                const bool closing = session_.closing() || session_.ending();
                                if (closing && text != u"AT+CMGF=1")
                                    return pduMode_ ? textModeBack() : abandon();
                                then(a);
                            });
    c.quiet = true;
    if (first)
        channel_.ask(std::move(c));  // the line is idle: it goes out at once
    else
        channel_.askNext(std::move(c));
}

void MessageArrivals::inPduMode(std::function<void()> inner) {
    // Text mode is due back from the moment it goes out.
    pduMode_ = true;
    command(u"AT+CMGF=0", true, [this, inner = std::move(inner)](const AtAnswer& a) {
        // A modem without PDU mode: nothing here can be read.
        if (a.end == AtAnswer::End::Error) pduMode_ = false;
        if (!a.ok() || session_.closing()) return textModeBack();
        inner();
    });
}

void MessageArrivals::textModeBack() {
    if (!pduMode_) return finish();
    command(u"AT+CMGF=1", false, [this](const AtAnswer& a) {
        if (a.ok()) pduMode_ = false;
        finish();
    });
}

// Announcements: the modem's own setting is kept when it announces already.

void MessageArrivals::setUp() {
    command(u"AT+CNMI?", true, [this](const AtAnswer& a) {
        // No answer at all: a board that only relays what it knows, or a module starting
        // afresh (its restart sets up again). Nothing more is asked of it.
        if (a.end == AtAnswer::End::NoAnswer || a.end == AtAnswer::End::Restart) return finish();
        const auto setting = a.ok() ? readCnmi(a.lines) : std::nullopt;
        if (setting && setting->announces()) return setUpDone(true);
        command(u"AT+CNMI=?", false, [this](const AtAnswer& listed) {
            setAnnouncing(listed.ok() ? readCnmiChoices(listed.lines) : std::nullopt, false);
        });
    });
}

void MessageArrivals::setAnnouncing(const std::optional<CnmiChoices>& choices, bool mode1) {
    const Text cnmi = mode1 ? announcingCnmiMode1() : announcingCnmi(choices);
    command(cnmi, false, [this, choices, mode1, cnmi](const AtAnswer& a) {
        if (a.ok()) return setUpDone(true);
        // Mode 2 guessed without a list: mode 1 is what every module has.
        if (a.end == AtAnswer::End::Error && !choices && !mode1 && cnmi != announcingCnmiMode1())
            return setAnnouncing(choices, true);
        setUpDone(false);
    });
}

void MessageArrivals::setUpDone(bool announcing) {
    announcing_ = announcing;
    watching_ = !announcing;
    if (announcing) {
        setUpFailures_ = 0;
        watch_->stop();
    } else {
        ++setUpFailures_;
        watch_->start();
    }
    // What came while nobody listened is listed once the storage is known.
    work_.push_front({Job::ListUnread, {}});
    count(false);
}

// Reading what was announced.

void MessageArrivals::announced(const ModemLine& line) {
    const auto at = readCmti(line.text);
    // Before text mode is set the log is still to start afresh: the unread messages are
    // listed then.
    if (!at || !listening_ || !session_.found()) return;
    for (const Work& w : work_)
        if (w.job == Job::Read && w.at.index == at->index && w.at.memory == at->memory) return;
    queue({Job::Read, *at});
}

void MessageArrivals::read(const StoredAt& at) {
    inPduMode([this, at] {
        // A modem may store where it does not read from (Huawei announces "ME" with "SM"
        // selected): the read storage goes there for the read and back after it.
        const bool elsewhere = !readMemory_.empty() && !at.memory.empty() && at.memory != readMemory_;
        auto readIt = [this, at, elsewhere] {
            command(u"AT+CMGR=" + decimal(at.index), false, [this, at, elsewhere](const AtAnswer& a) {
                if (a.ok()) {
                    for (std::size_t i = 0; i + 1 < a.lines.size(); ++i) {
                        if (!a.lines[i].starts_with(u"+CMGR:")) continue;
                        const Text& pdu = a.lines[i + 1];
                        if (auto arrival = arrivalOf(readPdu(pdu), at.memory + u" " + decimal(at.index)))
                            arrivedOnce(upper(pdu), std::move(*arrival));
                        else if (readStatusReport(pdu).error.empty() && events_.statusReport &&
                                 firstTime(upper(pdu)))
                            events_.statusReport(pdu);
                        break;
                    }
                }
                // The storage is counted after the last of a run of arrivals.
                const bool more = std::any_of(work_.begin(), work_.end(),
                                              [](const Work& w) { return w.job == Job::Read; });
                if (!more) countAgain();
                if (!elsewhere) return textModeBack();
                command(u"AT+CPMS=\"" + readMemory_ + u"\"", false, [this](const AtAnswer&) { textModeBack(); });
            });
        };
        if (!elsewhere) return readIt();
        command(u"AT+CPMS=\"" + at.memory + u"\"", false, [this, readIt](const AtAnswer& a) {
            if (!a.ok()) return textModeBack();
            readIt();
        });
    });
}

void MessageArrivals::list(bool all) {
    inPduMode([this, all] {
        command(all ? u"AT+CMGL=4" : u"AT+CMGL=0", false, [this, all](const AtAnswer& a) {
            if (a.ok()) {
                if (!all || !watching_) unreadUnknown_ = false;
                const std::vector<ListedMessage> listing = readListing(a.lines);
                if (all && events_.note) {
                    if (listing.empty()) events_.note(u"No messages stored.");
                    for (const Text& note : listingNotes(listing)) events_.note(note);
                }
                const Text memory = readMemory_.empty() ? Text(u"SM") : readMemory_;
                for (const ListedMessage& m : listing) {
                    if (m.status != 0) continue;  // only unread ones can be new
                    if (auto arrival = arrivalOf(readPdu(m.pdu), memory + u" " + decimal(m.index)))
                        arrivedOnce(upper(m.pdu), std::move(*arrival));
                }
            }
            textModeBack();
        });
    });
}

// The storage's count.

void MessageArrivals::count(bool first) {
    command(u"AT+CPMS?", first, [this](const AtAnswer& a) {
        if (const auto counts = a.ok() ? readStorageCounts(a.lines) : std::nullopt) counted(*counts);
        finish();
    });
}

void MessageArrivals::counted(const StorageCounts& counts) {
    readMemory_ = counts.read.memory;
    const MemoryCount& m = counts.receive;
    // A modem that does not announce: a count that grew means new messages.
    if (watching_ && lastUsed_ && m.used > *lastUsed_) work_.push_back({Job::ListUnread, {}});
    lastUsed_ = m.used;
    if (m.total <= 0) return;
    const Text name = m.memory == u"SM" ? Text(u"SIM message storage") : u"Message storage " + m.memory;
    const Text figures = decimal(m.used) + u" of " + decimal(m.total) + u" used";
    const int free = m.total - m.used;
    if (free > 2) {
        lowSaid_ = fullSaid_ = false;
        return;
    }
    if (free <= 0) {
        if (std::exchange(fullSaid_, true)) return;
        lowSaid_ = true;
        if (events_.storageFull)
            events_.storageFull(name + u" full: " + figures +
                                u"; new messages wait in the network until one is deleted. "
                                u"Delete all frees it.");
        return;
    }
    fullSaid_ = false;
    if (std::exchange(lowSaid_, true)) return;
    if (events_.note)
        events_.note(name + u": " + figures +
                     u"; new messages stop arriving when it is full. Delete all frees it.");
}

// Messages delivered on the line, not stored.

void MessageArrivals::direct(const ModemLine& header) {
    // PDU mode: "+CMT: [<alpha>],<length>"; text mode: "+CMT: <oa>,[<alpha>],<scts>[,...]".
    Text rest = header.text.substr(5);
    rest.erase(0, rest.find_first_not_of(u' '));
    std::size_t commas = 0;
    bool quoted = false;
    for (char16_t c : rest) {
        if (c == u'"') quoted = !quoted;
        if (c == u',' && !quoted) ++commas;
    }
    const bool pdu = commas == 1;
    session_.unsolicited().takeNextLine([this, pdu, rest](const ModemLine& line) {
        if (pdu) {
            if (auto arrival = arrivalOf(readPdu(line.text), u"direct"))
                arrivedOnce(upper(line.text), std::move(*arrival));
            return;
        }
        // The header read as a stored message's: it says how the text line is written.
        const auto cmgr = readCmgrHeader(u"+CMGR: \"REC UNREAD\"," + rest);
        if (!cmgr) return;
        const UserData data = readTextModeBody(*cmgr, line.text);
        Arrival arrival{cmgr->number, cmgr->timeStamp, u"direct", data.text, data.part};
        if (data.coding == SmsCoding::EightBit)
            arrival.text = u"8-bit data (hex): " + hexText(data.data);
        arrivedOnce(cmgr->number + u"\n" + cmgr->timeStamp + u"\n" + line.text, std::move(arrival));
    });
}

void MessageArrivals::restarted() {
    // The module forgot its announcements: set again once it has finished starting.
    // Meanwhile what arrives is stored unannounced.
    announcing_ = false;
    unreadUnknown_ = true;
    if (session_.found()) afterRestart_->startOnce(afterRestartDelay);
}

// Handing on, once each.

bool MessageArrivals::firstTime(const Text& key) {
    if (!seen_.insert(key).second) return false;
    seenOrder_.push_back(key);
    if (seenOrder_.size() > seenKept) {
        seen_.erase(seenOrder_.front());
        seenOrder_.pop_front();
    }
    return true;
}

void MessageArrivals::arrivedOnce(const Text& key, Arrival arrival) {
    if (!firstTime(key)) return;
    if (auto whole = longMessages_.add(std::move(arrival), loop_.now())) handOn(*whole);
    if (const auto due = longMessages_.nextDue()) {
        const Nanos wait = std::max(Nanos(0), *due - loop_.now());
        joinWait_->startOnce(std::chrono::ceil<Millis>(wait));
    }
}

void MessageArrivals::handOn(const Arrival& arrival) {
    if (events_.arrived) events_.arrived(arrival);
}

void MessageArrivals::joinWaitEnded() {
    for (const Arrival& arrival : longMessages_.overdue(loop_.now())) handOn(arrival);
    if (const auto due = longMessages_.nextDue()) {
        const Nanos wait = std::max(Nanos(0), *due - loop_.now());
        joinWait_->startOnce(std::chrono::ceil<Millis>(wait));
    }
}

// Closing.

bool MessageArrivals::drain() {
    work_.clear();
    waitTurn_->stop();
    if (!running_ || !pduMode_) return false;
    // What is in flight finishes first; text mode goes back after it.
    channel_.hurry(closingPatience);
    return true;
}

void MessageArrivals::portGone() {
    for (auto& then : std::exchange(whenShown_, {})) then();
    listening_ = false;
    running_ = false;
    pduMode_ = false;
    announcing_ = false;
    work_.clear();
    waitTurn_->stop();
    watch_->stop();
    afterRestart_->stop();
}
