/*
 * Matches status reports to messages sent from here. expect records each sent message with its
 * part references in a deque, oldest first. report finds the newest message holding the report's
 * reference and recipient, and notes that message's fate once. Reports reach it through the
 * "+CDS:" claim made in the constructor or from a caller. Both calls first drop entries older than
 * forgetAfter, measured on the event loop's clock.
 */
#include "sms/delivery_reports.h"

#include <algorithm>
#include <utility>

#include "channel/answer_fields.h"
#include "sms/network_time.h"

namespace {

// The digits of a number, the last nine of them: "+381641234567", "0641234567" and
// "381641234567" name the same phone.
Text lastDigits(const Text& number) {
    Text digits;
    for (char16_t c : number)
        if (c >= u'0' && c <= u'9') digits.push_back(c);
    // At most the last nine digits are kept: "+381641234567" gives "641234567".
    return digits.size() > 9 ? digits.substr(digits.size() - 9) : digits;
}

// The number as the user typed it, without the quotes the number box needs.
Text shownNumber(const Text& typed) {
    // Reading stops at the closing quote, or at a comma outside quotes: "\"+381641234567\",145"
    // gives +381641234567.
    Text out;
    bool quoted = false;
    for (char16_t c : typed) {
        if (c == u'"') {
            if (quoted) break;
            quoted = true;
            continue;
        }
        if (!quoted && c == u',') break;
        out.push_back(c);
    }
    return out;
}

}  // namespace

ReportStatus reportStatus(int st) {
    using Kind = ReportStatus::Kind;
    switch (st) {
        case 0x00: return {Kind::Delivered, u"received by the phone"};
        case 0x01: return {Kind::Delivered, u"forwarded, not confirmed"};
        case 0x02: return {Kind::Delivered, u"replaced by the service centre"};
        // Causes 0x20-0x25 are temporary, so the network is still trying. The same causes at
        // 0x60-0x65 mean it gave up.
        case 0x20: case 0x60: return {st < 0x40 ? Kind::Trying : Kind::Failed, u"network congestion"};
        case 0x21: case 0x61: return {st < 0x40 ? Kind::Trying : Kind::Failed, u"the phone is busy"};
        case 0x22: case 0x62: return {st < 0x40 ? Kind::Trying : Kind::Failed, u"no response from the phone"};
        case 0x23: case 0x63: return {st < 0x40 ? Kind::Trying : Kind::Failed, u"service rejected"};
        case 0x24: case 0x64: return {st < 0x40 ? Kind::Trying : Kind::Failed, u"quality of service not available"};
        case 0x25: case 0x65: return {st < 0x40 ? Kind::Trying : Kind::Failed, u"error in the phone"};
        case 0x40: return {Kind::Failed, u"remote procedure error"};
        case 0x41: return {Kind::Failed, u"incompatible destination"};
        case 0x42: return {Kind::Failed, u"connection rejected by the phone"};
        case 0x43: return {Kind::Failed, u"not obtainable"};
        case 0x44: return {Kind::Failed, u"quality of service not available"};
        case 0x45: return {Kind::Failed, u"no interworking available"};
        case 0x46: return {Kind::Failed, u"validity period expired"};
        case 0x47: return {Kind::Failed, u"deleted by the sender"};
        case 0x48: return {Kind::Failed, u"deleted by the service centre"};
        case 0x49: return {Kind::Failed, u"the message does not exist"};
        default: break;
    }
    // Values the standard leaves to the service centre, by their range.
    if (st >= 0 && st < 0x20) return {Kind::Delivered, u"delivered (status " + decimal(st) + u")"};
    if (st >= 0x20 && st < 0x40) return {Kind::Trying, u"still trying (status " + decimal(st) + u")"};
    return {Kind::Failed, u"failed (status " + decimal(st) + u")"};
}

StatusReport readTextModeReport(const Text& line) {
    StatusReport out;
    if (!line.starts_with(u"+CDS:")) {
        out.error = u"no status report";
        return out;
    }
    const std::vector<Text> f = *answerFields(line, u"+CDS:");
    if (f.size() < 7 || !fieldNumber(f[1], 3) || !fieldNumber(f[6], 3)) {
        out.error = u"no status report";
        return out;
    }
    // The fields run <fo>,<mr>,<ra>,<tora>,<scts>,<dt>,<st>. Index 1 is the reference, 2 the
    // recipient, 4 and 5 the sent and done stamps, and 6 the status.
    out.reference = *fieldNumber(f[1], 3);
    out.recipient = f[2];
    out.sentStamp = f[4];
    out.doneStamp = f[5];
    out.status = *fieldNumber(f[6], 3);
    return out;
}

DeliveryReports::DeliveryReports(ModemSession& session, EventLoop& loop, Events events)
    : loop_(loop), events_(std::move(events)) {
    // The handler captures this and the session by reference, so both must outlive every dispatch
    // made to it.
    session.unsolicited().claim(u"+CDS:", [this, &session](const ModemLine& header) {
        // PDU mode: "+CDS: <length>", the PDU on the next line. Text mode: all on this one.
        if (!carriesNextLine(header.text)) return report(readTextModeReport(header.text));
        // The line after the header goes to this handler alone and is read as the report's PDU.
        session.unsolicited().takeNextLine(
            [this](const ModemLine& line) { report(readStatusReport(line.text)); });
    });
}

void DeliveryReports::expect(const Text& number, const std::vector<int>& references) {
    forgetOld();
    // The time stamp `at` is what forgetOld measures age from.
    Sent sent{shownNumber(number), lastDigits(shownNumber(number)), {}, {}, loop_.now()};
    sent.references.insert(references.begin(), references.end());
    // A reference used again (it wraps at 255) belongs to the newest message only.
    for (Sent& older : sent_)
        for (int r : references) older.references.erase(r);
    std::erase_if(sent_, [](const Sent& s) { return s.references.empty(); });
    sent_.push_back(std::move(sent));
}

void DeliveryReports::report(const StatusReport& r) {
    // A report that failed to read, or has a negative status, is dropped silently.
    if (!r.error.empty() || r.status < 0) return;
    forgetOld();
    const ReportStatus status = reportStatus(r.status);
    auto say = [this](const Text& note) {
        if (events_.note) events_.note(note);
    };
    const Text digits = lastDigits(r.recipient);
    // The search runs from the newest entry. A report with no recipient digits matches on the
    // reference alone.
    const auto it = std::find_if(sent_.rbegin(), sent_.rend(), [&](const Sent& s) {
        return s.references.count(r.reference) && (digits.empty() || s.digits == digits);
    });
    if (it == sent_.rend()) {
        say(u"Delivery report for no message sent from here (to " + r.recipient + u", reference " +
            decimal(r.reference) + u"): " + status.words + u".");
        return;
    }
    Sent& sent = *it;
    // The network goes on trying: its next report says more.
    if (status.kind == ReportStatus::Kind::Trying) return;
    sent.references.erase(r.reference);
    Text note;
    // The first failure is noted. The message then stays until all its references are heard, and
    // the rest are heard without a note.
    if (status.kind == ReportStatus::Kind::Failed && !sent.noted) {
        // One part that failed is the message's fate; the other parts' reports after it
        // are heard without a word.
        note = u"SMS to " + sent.number + u" not delivered: " + status.words + u" (TS 23.040).";
        sent.noted = true;
    } else if (status.kind == ReportStatus::Kind::Delivered) {
        // The latest done stamp, compared as text, is kept for the delivered note.
        if (sent.lastDone.empty() || r.doneStamp > sent.lastDone) sent.lastDone = r.doneStamp;
        // A long message is delivered when every part is.
        if (sent.references.empty() && !sent.noted)
            note = u"SMS to " + sent.number + u" delivered" +
                   (sent.lastDone.empty() ? Text() : u" (" + shownTime(sent.lastDone) + u")") + u".";
    }
    // std::next(it).base() is the forward iterator to the same element. The note is built before
    // this, since erasing invalidates `sent`.
    if (sent.references.empty()) sent_.erase(std::next(it).base());
    if (!note.empty()) say(note);
}

// Entries are popped from the front only. This works because expect appends each entry with the
// loop's current time, so the oldest stand first.
void DeliveryReports::forgetOld() {
    const Nanos now = loop_.now();
    while (!sent_.empty() && now - sent_.front().at > forgetAfter) sent_.pop_front();
}
