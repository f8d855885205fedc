/*
 * Turns a typed destination into an SMS-SUBMIT address field, and reads address fields back out of
 * PDUs. destinationField first maps full-width characters through typedNumber, then splits off
 * quotes and a typed type, checks the digits and packs them two to an octet. addressText reverses
 * this, or unpacks GSM 7-bit text when the type of number is 5 (alphanumeric).
 */
#include "sms/sms_address.h"

#include <algorithm>

#include "sms/gsm_alphabet.h"
#include "sms/septet_packing.h"

namespace {

constexpr std::size_t maxDigits = 20;

bool typeOfNumber(std::uint8_t type, unsigned ton) {
    // The type of number is bits 4 to 6 of the type octet: 0x91 gives 1 and 0x81 gives 0.
    return ((type >> 4) & 0x07) == ton;
}

int semiOctet(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    // '*' and '#' are the semi-octets A and B; any other character has no semi-octet.
    if (c == u'*') return 0xA;
    if (c == u'#') return 0xB;
    return -1;
}

// The type typed after the comma (",145"), or nothing when it is not a number 0-999.
std::optional<unsigned> typedType(const Text& digits) {
    // At most three digits are read, so the value stays within 0 to 999 and cannot overflow.
    if (digits.empty() || digits.size() > 3) return std::nullopt;
    unsigned value = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return value;
}

}  // namespace

Text typedNumber(const Text& typed) {
    Text number = typed;
    for (char16_t& c : number) {
        // Full-width digits and plus (an East Asian keyboard, a pasted number) are the
        // digits and plus the modem knows.
        if (c >= u'\uFF10' && c <= u'\uFF19') c = static_cast<char16_t>(u'0' + (c - u'\uFF10'));
        if (c == u'\uFF0B') c = u'+';
    }
    return number;
}

AddressField destinationField(const Text& typed) {
    const Text number = typedNumber(typed);
    Text digits = number, type;
    // For a quoted number, the digits lie between the quotes, and only ",type" may follow the
    // closing quote.
    if (number.size() >= 2 && number.front() == u'"') {
        const std::size_t close = number.find(u'"', 1);
        if (close == Text::npos)
            return {{}, u"SMS not sent: the number's closing quote is missing!"};
        digits = number.substr(1, close - 1);
        const Text after = number.substr(close + 1);
        if (!after.empty() && after.front() != u',')
            return {{}, u"SMS not sent: only a type such as ,145 may follow the number!"};
        if (!after.empty()) type = after.substr(1);
    } else if (const std::size_t comma = number.find(u','); comma != Text::npos) {
        digits = number.substr(0, comma);
        type = number.substr(comma + 1);
    }

    const bool plus = !digits.empty() && digits.front() == u'+';
    // The '+' is removed before the checks, so "+" alone fails as holding no digits.
    if (plus) digits.erase(0, 1);
    if (digits.empty()) return {{}, u"SMS not sent: the number holds no digits!"};
    if (!std::all_of(digits.begin(), digits.end(), [](char16_t c) { return semiOctet(c) >= 0; }))
        return {{},
                u"SMS not sent: a number holds only digits, * and #, with + in front when "
                u"international!"};
    if (digits.size() > maxDigits)
        return {{}, u"SMS not sent: the number is longer than 20 digits!"};

    std::uint8_t typeOctet = plus ? internationalNumber : unknownNumber;
    if (!type.empty()) {
        const auto value = typedType(type);
        // The type must be 128 to 255, with the high bit set as a type octet has it, and must not
        // be alphanumeric (5).
        if (!value || *value < 128 || *value > 255 || typeOfNumber(*value, 5))
            return {{}, u"SMS not sent: the number's type after the comma must be 129 or 145!"};
        typeOctet = static_cast<std::uint8_t>(*value);
        // With '+' the type must say international, so "+381...,129" is refused.
        if (plus && !typeOfNumber(typeOctet, 1))
            return {{},
                    u"SMS not sent: a number with + in front is of type 145, not " + type + u"!"};
    }

    // The first octet counts digits, not octets: "12345" gives 5, the type, then 0x21, 0x43, 0xF5.
    Octets octets{static_cast<std::uint8_t>(digits.size()), typeOctet};
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int low = semiOctet(digits[i]);
        const int high = i + 1 < digits.size() ? semiOctet(digits[i + 1]) : 0xF;
        octets.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return {octets, {}};
}

Text addressText(std::uint8_t type, const Octets& value, std::size_t digits) {
    // The length counts semi-octets of four bits each, so 14 semi-octets hold 14 * 4 / 7 = 8
    // septets.
    if (typeOfNumber(type, 5)) return gsmText(unpackSeptets(value, digits * 4 / 7));
    static constexpr char16_t semiOctets[] = u"0123456789*#abc";
    Text text = typeOfNumber(type, 1) ? u"+" : u"";
    // Reading stops at the digit count or at the end of the octets, whichever comes first; an F
    // half also ends it.
    for (std::size_t i = 0; i < digits && i / 2 < value.size(); ++i) {
        const unsigned half = i % 2 == 0 ? value[i / 2] & 0xF : value[i / 2] >> 4;
        if (half == 0xF) break;
        text.push_back(semiOctets[half]);
    }
    // An international type with no digits gives an empty text, not a lone "+".
    return text == u"+" ? Text{} : text;
}
