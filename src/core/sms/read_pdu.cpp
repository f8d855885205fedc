#include "sms/read_pdu.h"

#include <optional>

#include "sms/data_coding.h"
#include "sms/octets.h"
#include "sms/sms_address.h"

namespace {

// Takes octets from the front of the PDU; past its end it gives nothing and remembers.
struct Reader {
    const Octets& octets;
    std::size_t at = 0;
    bool overrun = false;

    std::uint8_t octet() {
        if (at >= octets.size()) {
            overrun = true;
            return 0;
        }
        return octets[at++];
    }
    Octets take(std::size_t count) {
        if (count > octets.size() - at) {
            overrun = true;
            count = octets.size() - at;
        }
        Octets out(octets.begin() + at, octets.begin() + at + count);
        at += count;
        return out;
    }
    Octets rest() { return take(octets.size() - at); }
};

// An address field whose length counts its digits (TP-OA, TP-DA).
Text address(Reader& in) {
    const std::size_t digits = in.octet();
    const std::uint8_t type = in.octet();
    return addressText(type, in.take((digits + 1) / 2), digits);
}

// Two decimal digits of a semi-octet pair, low half first.
Text swapped(std::uint8_t octet) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    return {digits[octet & 0xF], digits[octet >> 4]};
}

// TP-SCTS (TS 23.040 9.2.3.11): year, month, day, hour, minute, second, and the zone in
// quarters of an hour, its sign in bit 3.
Text timeStamp(const Octets& o) {
    const unsigned quarters = (o[6] & 0x07) * 10 + (o[6] >> 4);
    return swapped(o[0]) + u"/" + swapped(o[1]) + u"/" + swapped(o[2]) + u"," + swapped(o[3]) +
           u":" + swapped(o[4]) + u":" + swapped(o[5]) + (o[6] & 0x08 ? u"-" : u"+") +
           (quarters < 10 ? u"0" : u"") + decimal(quarters);
}

// The octets of a PDU's hex; none, and `error` set, for anything else.
std::optional<Octets> pduOctets(const Text& hex, Text& error) {
    auto octets = octetsFromHex(hex);
    if (!octets || octets->empty()) {
        error = u"the PDU is not hex digits";
        return std::nullopt;
    }
    return octets;
}

// The service centre's address the PDU starts with: "+" first when international, empty
// when it names none.
Text serviceCentre(Reader& in) {
    const std::size_t length = in.octet();
    if (length == 0) return {};
    const std::uint8_t type = in.octet();
    return addressText(type, in.take(length - 1), (length - 1) * 2);
}

}  // namespace

StatusReport readStatusReport(const Text& hex) {
    StatusReport out;
    const auto octets = pduOctets(hex, out.error);
    if (!octets) return out;
    Reader in{*octets};
    serviceCentre(in);
    const std::uint8_t first = in.octet();
    if ((first & 0x03) != 2) {
        out.error = u"the PDU is no status report";
        return out;
    }
    out.reference = in.octet();
    out.recipient = address(in);
    const Octets sent = in.take(7);
    const Octets done = in.take(7);
    out.status = in.octet();
    if (in.overrun) {
        out.error = u"the PDU ends early";
        out.status = -1;
        return out;
    }
    out.sentStamp = timeStamp(sent);
    out.doneStamp = timeStamp(done);
    return out;
}

ReadPdu readPdu(const Text& hex) {
    ReadPdu out;
    const auto octets = pduOctets(hex, out.error);
    if (!octets) return out;
    Reader in{*octets};
    out.serviceCentre = serviceCentre(in);

    const std::uint8_t first = in.octet();
    const unsigned kind = first & 0x03;
    if (in.overrun) {
        out.error = u"the PDU ends early";
        return out;
    }
    if (kind == 2 || kind == 3) {
        out.error = kind == 2 ? u"the PDU is a status report, not a message"
                              : u"the PDU is of a reserved kind, not a message";
        return out;
    }
    out.submit = kind == 1;
    if (out.submit) in.octet();  // message reference
    out.number = address(in);
    in.octet();  // protocol identifier
    const SmsCoding coding = codingOfDcs(in.octet());
    if (out.submit) {
        static constexpr std::size_t validityOctets[] = {0, 7, 1, 7};
        in.take(validityOctets[(first >> 3) & 0x03]);
    } else {
        const Octets stamp = in.take(7);
        if (!in.overrun) out.timeStamp = timeStamp(stamp);
    }
    const std::size_t length = in.octet();
    Octets data = in.rest();
    if (in.overrun) {
        out.error = u"the PDU ends early";
        return out;
    }
    // The user data length counts septets in GSM 7-bit, octets otherwise.
    const bool gsm = coding == SmsCoding::Gsm7;
    const std::size_t needed = gsm ? (length * 7 + 7) / 8 : length;
    if (data.size() > needed) data.resize(needed);
    out.userData =
        readUserData(coding, first & 0x40, data, gsm ? std::optional(length) : std::nullopt);
    out.error =
        data.size() < needed ? u"the PDU ends before its user data does" : out.userData.error;
    return out;
}
