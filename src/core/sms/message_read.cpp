#include "sms/message_read.h"

#include <algorithm>
#include <utility>

#include "sms/cmgr_header.h"
#include "sms/octets.h"
#include "sms/read_pdu.h"

namespace {

// Each command of the second reading may take this long.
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
    if (data.coding == SmsCoding::EightBit) return what + u"8-bit data (hex): " + hexText(data.data);
    Text shown;
    for (const Text& line : textModeLines) shown += (shown.empty() ? u"" : u"\n") + line;
    if (!data.part && withoutCr(data.text) == withoutCr(shown)) return {};
    return what + data.text;
}

MessageRead::MessageRead(AtChannel& channel, Events events)
    : channel_(channel), events_(std::move(events)) {}

void MessageRead::answered(int index, const AtAnswer& textMode) {
    if (!textMode.ok() || reading_ || closing_) return;
    // A message read in text mode: its header, then its text.
    const auto header = std::find_if(textMode.lines.begin(), textMode.lines.end(),
                                     [](const Text& line) { return readCmgrHeader(line).has_value(); });
    if (header == textMode.lines.end()) return;
    index_ = index;
    textLines_.assign(header + 1, textMode.lines.end());
    pdu_.clear();
    reading_ = true;
    AtCommand pduMode = atCommand(u"AT+CMGF=0", patience, [this](const AtAnswer& a) {
        if (a.end == AtAnswer::End::WriteFailed) {
            if (events_.commError) events_.commError(a.commError);
            return conclude();
        }
        if (a.end == AtAnswer::End::PortClosed || a.end == AtAnswer::End::Superseded) return conclude();
        // Refused (a modem without PDU mode): nothing changed.
        if (a.end == AtAnswer::End::Error) pduMode_ = false;
        if (!a.ok() || closing_) return putTextModeBack();
        readAsPdu();
    });
    pduMode.quiet = true;
    // Text mode is due back from the moment this goes out.
    pduMode.written = [this] { pduMode_ = true; };
    // Before anything already waiting: nothing is read or sent in PDU mode by mistake.
    channel_.askNext(std::move(pduMode));
}

void MessageRead::readAsPdu() {
    AtCommand read = atCommand(u"AT+CMGR=" + decimal(index_), patience, [this](const AtAnswer& a) {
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
    if (!pduMode_) return conclude();
    AtCommand back = atCommand(u"AT+CMGF=1", closing_ ? closingPatience : patience,
                               [this](const AtAnswer& a) {
                                   if (a.ok()) pduMode_ = false;
                                   if (a.end == AtAnswer::End::WriteFailed && events_.commError)
                                       events_.commError(a.commError);
                                   conclude();
                               });
    back.quiet = true;
    channel_.askNext(std::move(back));
}

void MessageRead::conclude() {
    reading_ = false;
    // The port is gone or going: a text-mode start when the board is found again
    // brings text mode back.
    pduMode_ = false;
    if (std::exchange(closing_, false) || pdu_.empty()) return;
    const Text note = decodedNote(pdu_, textLines_);
    if (!note.empty() && events_.decoded) events_.decoded(note);
}

bool MessageRead::portClosing() {
    if (!reading_) return false;
    closing_ = true;
    if (!pduMode_) return false;
    // What is in flight finishes first; text mode goes back after it.
    channel_.hurry(closingPatience);
    return true;
}
