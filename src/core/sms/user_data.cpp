/*
 * Splits the user data into a header, read for the concatenation it names, and the body after it.
 * The body is then decoded by its coding: GSM 7-bit septets unpacked past the header's fill bits,
 * UCS2 as pairs of octets, or 8-bit data kept as octets.
 */
#include "sms/user_data.h"

#include "sms/gsm_alphabet.h"
#include "sms/septet_packing.h"

UserData readUserData(SmsCoding coding, bool hasHeader, const Octets& octets,
                      std::optional<std::size_t> septets) {
    UserData out;
    out.coding = coding;
    std::size_t headerOctets = 0;
    if (hasHeader) {
        // The first octet counts the header octets after it, so a length octet of 5 makes 6 header
        // octets; an empty message still asks for one, which is then cut to zero with an error.
        headerOctets = octets.empty() ? 1 : octets[0] + 1u;
        if (headerOctets > octets.size()) {
            out.error = u"the user data header runs past the message";
            headerOctets = octets.size();
        }
        out.part = concatenationOf(Octets(octets.begin(), octets.begin() + headerOctets));
    }
    const Octets body(octets.begin() + headerOctets, octets.end());

    switch (coding) {
        case SmsCoding::Gsm7: {
            const std::size_t udh = hasHeader ? headerOctets : 0;
            const std::size_t fill = hasHeader ? fillBits(udh) : 0;
            const std::size_t skip = hasHeader ? headerSeptets(udh) : 0;
            // A given length loses the header's septets, and a length no longer than them gives no
            // text; without one, every whole septet after the fill bits counts: 10 body octets and
            // 1 fill bit give (80 - 1) / 7 = 11.
            const std::size_t count = septets ? (*septets > skip ? *septets - skip : 0)
                                      : body.size() * 8 > fill ? (body.size() * 8 - fill) / 7
                                                               : 0;
            Octets text = unpackSeptets(body, count, udh);
            if (text.size() < count) out.error = u"the message ends before its last character";
            // Seven fill bits at the end read as one more septet, an '@'.
            if (!septets && !text.empty() && text.back() == 0 &&
                (fill + (text.size() - 1) * 7 + 7) / 8 == body.size())
                text.pop_back();
            out.text = gsmText(text);
            break;
        }
        case SmsCoding::Ucs2:
            // An odd last octet stays out of the text; each pair before it is read high octet
            // first.
            if (body.size() % 2 != 0) out.error = u"a Unicode message holds half a character";
            for (std::size_t i = 0; i + 1 < body.size(); i += 2)
                out.text.push_back(static_cast<char16_t>(body[i] << 8 | body[i + 1]));
            break;
        case SmsCoding::EightBit:
            out.data = body;
            break;
    }
    return out;
}
