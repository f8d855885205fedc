#include "sms/text_mode_body.h"

#include "sms/data_coding.h"
#include "sms/octets.h"

namespace {

UserData asGiven(const Text& line, SmsCoding coding, Text error = {}) {
    UserData out;
    out.coding = coding;
    out.text = line;
    out.error = std::move(error);
    return out;
}

}  // namespace

UserData readTextModeBody(const CmgrHeader& header, const Text& line) {
    if (!header.dcs) return asGiven(line, SmsCoding::Gsm7);
    const SmsCoding coding = codingOfDcs(*header.dcs);
    const bool hasHeader = header.firstOctet && (*header.firstOctet & 0x40);
    const auto octets = octetsFromHex(line);

    if (coding == SmsCoding::Gsm7) {
        if (!hasHeader) return asGiven(line, coding);
        // Its user data as hex: the header, then the septets packed after it. A modem
        // that shows the text itself instead gives a line that is not hex.
        if (!octets || octets->empty() || (*octets)[0] + 1u > octets->size())
            return asGiven(line, coding);
        // <length> settles whether a last '@' is one or only fills the last octet, when it
        // counts the septets; modems differ in what it counts.
        std::optional<std::size_t> septets;
        const std::size_t whole = octets->size() * 8 / 7;
        if (header.length && (*header.length == whole || *header.length + 1 == whole))
            septets = header.length;
        return readUserData(coding, true, *octets, septets);
    }
    if (!octets)
        return asGiven(line, coding,
                       coding == SmsCoding::Ucs2 ? u"the Unicode message is not hex digits"
                                                 : u"the 8-bit message is not hex digits");
    return readUserData(coding, hasHeader, *octets, std::nullopt);
}
