/*
 * Picks a body's coding and cuts the body into SMS parts; the counter, the too-long message and
 * the PDU builder all work from the SmsParts it gives. A body that fits one SMS stays whole. A
 * longer one is cut greedily, GSM 7-bit by each character's septet cost and UCS2 by UTF-16 units,
 * and a cut is moved back so that no two-unit character is split.
 */
#include "sms/sms_parts.h"

#include "sms/gsm_alphabet.h"

namespace {

bool highSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

SmsParts splitGsm(const Text& body) {
    SmsParts out{SmsCoding::Gsm7, {}, gsmSeptetCount(body)};
    // The septet total decides: 160 septets fit one SMS, while 161 go into 153-septet parts.
    if (out.units <= gsmSingleSeptets) {
        out.parts.push_back(body);
        return out;
    }
    Text part;
    std::size_t septets = 0;
    for (char16_t c : body) {
        const std::size_t cost = gsmSeptetsOf(c);
        // A two-septet character that would pass 153 starts the next part, so such a part holds
        // 152 septets.
        if (septets + cost > gsmPartSeptets) {
            out.parts.push_back(std::move(part));
            part.clear();
            septets = 0;
        }
        part.push_back(c);
        septets += cost;
    }
    out.parts.push_back(std::move(part));
    return out;
}

SmsParts splitUcs2(const Text& body) {
    SmsParts out{SmsCoding::Ucs2, {}, body.size()};
    if (body.size() <= ucs2SingleCharacters) {
        out.parts.push_back(body);
        return out;
    }
    for (std::size_t start = 0; start < body.size();) {
        std::size_t length = std::min(ucs2PartCharacters, body.size() - start);
        // When more text follows and the part would end on a high surrogate, the part is one unit
        // shorter, 66, so the pair stays together.
        if (start + length < body.size() && highSurrogate(body[start + length - 1])) --length;
        out.parts.push_back(body.substr(start, length));
        start += length;
    }
    return out;
}

}  // namespace

SmsCoding bodyCoding(const Text& body) {
    return gsmEncodable(body) ? SmsCoding::Gsm7 : SmsCoding::Ucs2;
}

SmsParts splitSms(const Text& body) {
    return bodyCoding(body) == SmsCoding::Gsm7 ? splitGsm(body) : splitUcs2(body);
}

std::size_t smsCapacity(SmsCoding coding, std::size_t parts) {
    const bool gsm = coding == SmsCoding::Gsm7;
    // Zero parts count as one.
    if (parts <= 1) return gsm ? gsmSingleSeptets : ucs2SingleCharacters;
    return parts * (gsm ? gsmPartSeptets : ucs2PartCharacters);
}

Text whyTooLong(const SmsParts& parts) {
    if (parts.parts.size() <= smsMaxParts) return {};
    const bool gsm = parts.coding == SmsCoding::Gsm7;
    const std::size_t capacity = smsCapacity(parts.coding, smsMaxParts);
    Text why = u"SMS not sent: the message is too long, at most " + decimal(smsMaxParts) + u" SMS (" +
               decimal(static_cast<long long>(capacity)) + (gsm ? u" characters" : u" Unicode characters");
    // Within the characters, yet too long: an emoji (two UTF-16 units), or in GSM 7-bit a
    // character of the extension table (two septets, as €), is never split between two
    // SMS, so a part of them holds one unit less.
    if (parts.units <= capacity)
        why += (gsm ? Text(u"; with its two-septet characters (as €), never split between two "
                           u"SMS, it takes ")
                    : Text(u"; with its emoji, never split between two SMS, it takes ")) +
               decimal(static_cast<long long>(parts.parts.size())) + u" SMS";
    return why + u")!";
}

Text whyTooLong(const Text& body) {
    return whyTooLong(splitSms(body));
}
