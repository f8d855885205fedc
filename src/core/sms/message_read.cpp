#include "sms/message_read.h"

#include <algorithm>
#include <utility>

#include "sms/cmgr_header.h"
#include "sms/octets.h"
#include "sms/read_pdu.h"

namespace {

// Each command of a read may take this long.
constexpr Millis patience{5000};
// As the port is about to close, the modem may take this long over each.
constexpr Millis closingPatience{2000};

bool isHexLine(const Text& line) {
    return !line.empty() && std::all_of(line.begin(), line.end(), [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    });
}

// Line ends as text mode shows them (one line a line) and as a text holds them (LF, CR
// LF or CR) compare alike.
Text withoutCr(const Text& text) {
    Text out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r') {
            out.push_back(text[i]);
        } else if (i + 1 >= text.size() || text[i + 1] != u'\n') {
            out.push_back(u'\n');
        }
    }
    return out;
}

}  // namespace

Text decodedNote(const Text& pduHex, const std::vector<Text>& textModeLines) {
    const ReadPdu pdu = readPdu(pduHex);
    const UserData& data = pdu.userData;
    if (!pdu.error.empty() && data.text.empty() && data.data.empty()) return {};
    Text what = u"SMS text: ";
    if (data.part)
        what = u"SMS part " + decimal(data.part->index) + u" of " + decimal(data.part->count) +
               u": ";
    // A PDU cut short is shown as far as it goes, and says so.
    const Text cut = pdu.error.empty() ? Text() : u" [cut short: " + pdu.error + u"]";
    if (data.coding == SmsCoding::EightBit) return what + u"8-bit data (hex): " + hexText(data.data) + cut;
    Text shown;
    for (const Text& line : textModeLines) shown += (shown.empty() ? u"" : u"\n") + line;
    if (!data.part && cut.empty() && withoutCr(data.text) == withoutCr(shown)) return {};
    return what + data.text + cut;
}

std::vector<Text> textModeLines(const Text& pduHex) {
    const ReadPdu pdu = readPdu(pduHex);
    if (!pdu.error.empty() || pdu.userData.coding != SmsCoding::Gsm7) return {};
    std::vector<Text> lines;
    Text line;
    for (char16_t c : pdu.userData.text) {
        if (c == u'\n') continue;
        if (c != u'\r') {
            line.push_back(c);
        } else if (!line.empty()) {
            lines.push_back(std::move(line));
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

MessageRead::MessageRead(ModemSession& session, Events events)
    : session_(session), channel_(session.channel()), events_(std::move(events)) {
    session_.join(*this);
}

void MessageRead::read(int index) {
    if (stage_ != Stage::Idle) {
        waiting_.push_back(index);  // after the one under way, in turn
        return;
    }
    index_ = index;
    pdu_.clear();
    stage_ = Stage::PduMode;
    AtCommand pduMode = atCommand(u"AT+CMGF=0", patience, [this](const AtAnswer& a) {
        if (writeFailed(a)) return;
        if (a.end == AtAnswer::End::PortClosed || a.end == AtAnswer::End::Superseded) return conclude();
        // Refused (a board that only relays, a modem without PDU mode): nothing changed,
        // and the message is read in text mode alone.
        if (a.end == AtAnswer::End::Error) pduMode_ = false;
        if (!a.ok() || session_.closing()) return putTextModeBack();
        readAsPdu();
    });
    pduMode.quiet = true;
    // Text mode is due back from the moment this goes out.
    pduMode.written = [this] { pduMode_ = true; };
    channel_.ask(std::move(pduMode));
}

bool MessageRead::writeFailed(const AtAnswer& a) {
    if (a.end != AtAnswer::End::WriteFailed) return false;
    if (events_.commError) events_.commError(a.commError);
    pduMode_ = false;
    stage_ = Stage::Idle;
    waiting_.clear();
    return true;
}

void MessageRead::readAsPdu() {
    stage_ = Stage::Pdu;
    AtCommand read = atCommand(u"AT+CMGR=" + decimal(index_), patience, [this](const AtAnswer& a) {
        if (writeFailed(a)) return;
        if (a.end == AtAnswer::End::PortClosed) return conclude();
        if (a.ok()) {
            // "+CMGR: <stat>,[<alpha>],<length>", then the PDU.
            for (const Text& line : a.lines)
                if (isHexLine(line)) pdu_ = line;
        }
        putTextModeBack();
    });
    read.quiet = true;
    channel_.askNext(std::move(read));
}

void MessageRead::putTextModeBack() {
    if (!pduMode_) return readInTextMode();
    stage_ = Stage::TextModeBack;
    AtCommand back = atCommand(u"AT+CMGF=1", session_.closing() ? closingPatience : patience,
                               [this](const AtAnswer& a) {
                                   if (writeFailed(a)) return;
                                   if (a.end == AtAnswer::End::PortClosed) return conclude();
                                   if (a.ok()) pduMode_ = false;
                                   readInTextMode();
                               });
    back.quiet = true;
    channel_.askNext(std::move(back));
}

void MessageRead::readInTextMode() {
    // The port is gone or going: a text-mode start when the board is found again
    // brings text mode back.
    if (session_.closing() || session_.ending()) return conclude();
    stage_ = Stage::TextMode;
    pduMode_ = false;
    AtCommand read = atCommand(u"AT+CMGR=" + decimal(index_), patience, [this](const AtAnswer& a) {
        if (writeFailed(a)) return;
        if (a.ok() && !pdu_.empty()) {
            // The message's text as text mode gave it: the lines after its header.
            const auto header = std::find_if(a.lines.begin(), a.lines.end(), [](const Text& line) {
                return readCmgrHeader(line).has_value();
            });
            if (header != a.lines.end()) {
                const Text note = decodedNote(pdu_, std::vector<Text>(header + 1, a.lines.end()));
                if (!note.empty() && events_.decoded) events_.decoded(note);
            }
        }
        conclude();
    });
    read.messageHeader = u"+CMGR:";
    if (!pdu_.empty()) read.messageLines = textModeLines(pdu_);
    channel_.askNext(std::move(read));
}

void MessageRead::conclude() {
    stage_ = Stage::Idle;
    pduMode_ = false;
    if (waiting_.empty()) return;
    const int next = waiting_.front();
    waiting_.erase(waiting_.begin());
    read(next);
}

bool MessageRead::drain() {
    waiting_.clear();
    if (stage_ == Stage::Idle) return false;
    if (!pduMode_) return false;
    // What is in flight finishes first; text mode goes back after it.
    channel_.hurry(closingPatience);
    return true;
}
