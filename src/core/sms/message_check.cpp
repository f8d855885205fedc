#include "sms/message_check.h"

#include <algorithm>

#include "sms/sms_address.h"
#include "sms/sms_parts.h"

namespace {

// The number goes out as typed after "AT+CMGS=": one quoted number ("+381641234567",
// quotes and all), perhaps with the type of address after it (,145), or one number
// without quotes. A quote inside, or anything else after the quotes or a ';' without
// them, would end the command and start another.
bool oneNumber(const Text& number) {
    const auto quotes = std::count(number.begin(), number.end(), u'"');
    if (quotes == 0) return number.find(u';') == Text::npos;
    if (quotes != 2 || number.front() != u'"') return false;
    const Text after = number.substr(number.find(u'"', 1) + 1);
    return after.empty() || (after.size() > 1 && after.front() == u',' &&
                             std::all_of(after.begin() + 1, after.end(),
                                         [](char16_t c) { return c >= u'0' && c <= u'9'; }));
}

// Plain ASCII in one SMS.
bool asciiInOneSms(const Text& body, const SmsParts& parts) {
    if (std::any_of(body.begin(), body.end(), [](char16_t c) { return c >= 0x80; })) return false;
    // ASCII the GSM alphabet lacks (`) makes it UCS2 as a PDU; a modem in text mode
    // takes it in one SMS of up to 160 characters.
    return parts.coding == SmsCoding::Gsm7 ? parts.parts.size() == 1 : body.size() <= 160;
}

}  // namespace

Text whyNotSent(const Text& number, const Text& body, const SmsParts& parts) {
    if (std::none_of(number.begin(), number.end(),
                     [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return u"SMS not sent: the number holds no digits!";
    if (number.find_first_of(u"\r\n") != Text::npos)
        return u"SMS not sent: the number holds a line break!";
    if (std::any_of(number.begin(), number.end(), isControlCharacter))
        return u"SMS not sent: the number holds a control character!";
    if (!oneNumber(number))
        return u"SMS not sent: the number must be one number, as in \"+381641234567\"!";
    if (body.find_first_of(u"\x1a\x1b") != Text::npos)
        return u"SMS not sent: the message holds Ctrl-Z or ESC!";
    // Line breaks are text; a tab, backspace, bell or delete is not, and no phone shows it.
    if (std::any_of(body.begin(), body.end(),
                    [](char16_t c) { return isControlCharacter(c) && c != u'\r' && c != u'\n'; }))
        return u"SMS not sent: the message holds a control character (a tab, backspace, "
               u"bell or delete)!";
    // Plain ASCII in one SMS may go as typed, to a board that only relays too.
    if (asciiInOneSms(body, parts)) return {};
    // Sent as PDUs: the number must make an address, the text at most so many parts.
    if (Text why = destinationField(number).error; !why.empty()) return why;
    return whyTooLong(parts);
}

bool plainSms(const Text& body, const SmsParts& parts) {
    // These read as other letters to a modem whose character set is GSM (Quectel's
    // default): "@" is "¡" there, "[" is "Ä". The backtick has no GSM code at all.
    return asciiInOneSms(body, parts) && body.find_first_of(u"$@[\\]^_{|}~`") == Text::npos;
}
