/*
 * Builds the hex PDUs for the parts of a body already cut by splitSms. submitPdus first refuses a
 * too-long or 8-bit body and a bad number. For each part it then adds a concatenation header when
 * there is more than one part, the user data from userData, and the SMS-SUBMIT fields in their
 * fixed order. Each PDU comes with its TPDU's octet count, which leaves out the leading "00".
 */
#include "sms/submit_pdu.h"

#include "sms/concatenation.h"
#include "sms/gsm_alphabet.h"
#include "sms/octets.h"
#include "sms/septet_packing.h"
#include "sms/sms_address.h"

namespace {

constexpr std::uint8_t submitRelativeValidity = 0x11;  // SMS-SUBMIT, TP-VPF relative
constexpr std::uint8_t userDataHeader = 0x40;          // TP-UDHI
constexpr std::uint8_t reportRequested = 0x20;         // TP-SRR

// The user data length and user data of one part, after its header (empty for a message
// of one part); nothing when its text does not fit its coding.
std::optional<Octets> userData(SmsCoding coding, const Text& text, const Octets& header) {
    Octets out;
    if (coding == SmsCoding::Gsm7) {
        const auto septets = gsmSeptets(text);
        if (!septets) return std::nullopt;
        // The length counts header septets plus text septets; a six-octet header takes 7, leaving
        // 153 for text.
        const std::size_t length = headerSeptets(header.size()) + septets->size();
        // 160 septets are the most that 140 octets of user data hold.
        if (length > 160) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), header.begin(), header.end());
        const Octets packed = packSeptets(*septets, header.size());
        out.insert(out.end(), packed.begin(), packed.end());
        return out;
    }
    // In UCS2 the length counts octets: the header plus two per UTF-16 unit, each unit written
    // high octet first.
    const std::size_t length = header.size() + text.size() * 2;
    if (length > 140) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), header.begin(), header.end());
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    }
    return out;
}

}  // namespace

SubmitPdus submitPdus(const Text& typedNumber, const SmsParts& parts, std::uint8_t reference,
                      bool statusReport) {
    // Every error result carries no PDUs, only the reason.
    if (const Text tooLong = whyTooLong(parts); !tooLong.empty()) return {{}, tooLong};
    if (parts.coding == SmsCoding::EightBit)
        return {{}, u"SMS not sent: 8-bit data is not sent from here!"};
    const AddressField destination = destinationField(typedNumber);
    if (!destination.error.empty()) return {{}, destination.error};

    SubmitPdus out;
    const std::size_t count = parts.parts.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Every part carries the same reference and the same count so the receiver can join them,
        // and parts are numbered from 1.
        const Octets header = count > 1
                                  ? concatenationHeader(reference, static_cast<std::uint8_t>(count),
                                                        static_cast<std::uint8_t>(i + 1))
                                  : Octets{};
        const auto data = userData(parts.coding, parts.parts[i], header);
        if (!data) return {{}, u"SMS not sent: a part does not fit one SMS!"};

        Octets tpdu{static_cast<std::uint8_t>(submitRelativeValidity |
                                              (header.empty() ? 0 : userDataHeader) |
                                              (statusReport ? reportRequested : 0)),
                    0x00};  // message reference: the modem's own
        tpdu.insert(tpdu.end(), destination.octets.begin(), destination.octets.end());
        tpdu.push_back(0x00);  // protocol identifier: plain SMS
        tpdu.push_back(dcsOf(parts.coding));
        // The one-octet relative validity comes after the coding octet, because the relative
        // TP-VPF set in the first octet calls for it there.
        tpdu.push_back(validity24Hours);
        tpdu.insert(tpdu.end(), data->begin(), data->end());
        // The leading "00" is a service-centre length of zero, which leaves the choice of centre
        // to the modem.
        out.pdus.push_back({u"00" + hexText(tpdu), tpdu.size()});
    }
    return out;
}
