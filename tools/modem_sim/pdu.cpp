/*
 * Turns SMS messages into the hex PDUs that AT+CMGR and AT+CMGL show, and reads the hex SMS-SUBMIT
 * a client sends with AT+CMGS. Encoding builds the TPDU field by field from helpers for addresses,
 * timestamps and user data, then puts the service centre address in front and hex-encodes the
 * whole. Decoding walks the octets with a Reader that clips at the end instead of failing, so the
 * overrun check runs only after a group of reads. The GSM 7-bit, UCS2 and 8-bit paths share one
 * rule: a user data header is padded with fill bits to a septet boundary before 7-bit text starts.
 */
#include "pdu.h"

#include <cctype>

#include "charset.h"
#include "concatenation.h"

namespace modem_sim {

namespace {

constexpr unsigned char kTypeInternational = 0x91;
constexpr unsigned char kTypeUnknown = 0x81;
constexpr unsigned char kTypeAlphanumeric = 0xD0;
// Single-SMS limits: 160 septets or 70 UCS2 units of text, and 140 octets of user data.
constexpr std::size_t kMaxSeptets = 160;
constexpr std::size_t kMaxUcs2Units = 70;
constexpr std::size_t kMaxUserDataOctets = 140;

// A semi-octet's value indexes this table, and the 15 characters cover values 0 to 14; 15 is the
// filler nibble, which decoding drops and encoding writes after an odd last digit.
constexpr char kSemiOctetDigits[] = "0123456789*#abc";

// Reads octets from the front of a PDU, remembering whether it ran past the end.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    unsigned char octet() {
        if (pos_ >= bytes_.size()) {
            overrun_ = true;
            return 0;
        }
        return static_cast<unsigned char>(bytes_[pos_++]);
    }
    std::string_view take(std::size_t n) {
        if (n > bytes_.size() - pos_) {
            overrun_ = true;
            n = bytes_.size() - pos_;
        }
        auto out = bytes_.substr(pos_, n);
        pos_ += n;
        return out;
    }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    bool overrun() const { return overrun_; }

  private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool overrun_ = false;
};

// Low nibble first, then high, so octet 0x21 reads "12"; stops after digits nibbles or at the end
// of octets.
std::string semi_octets_to_digits(std::string_view octets, std::size_t digits) {
    std::string out;
    for (std::size_t i = 0; i < digits && i / 2 < octets.size(); ++i) {
        const auto octet = static_cast<unsigned char>(octets[i / 2]);
        const unsigned nibble = (i % 2 == 0) ? (octet & 0x0F) : (octet >> 4);
        if (nibble < 15) out += kSemiOctetDigits[nibble];
    }
    return out;
}

std::string digits_to_semi_octets(std::string_view digits) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        auto nibble = [](char c) -> unsigned {
            for (unsigned n = 0; n < 15; ++n) {
                if (kSemiOctetDigits[n] == c) return n;
            }
            return 0;
        };
        const unsigned lo = nibble(digits[i]);
        // An odd digit count pads the last octet's high nibble with 0xF, e.g. "123" becomes 0x21
        // 0xF3.
        const unsigned hi = i + 1 < digits.size() ? nibble(digits[i + 1]) : 0x0F;
        out += static_cast<char>(hi << 4 | lo);
    }
    return out;
}

// Type octet and semi-octet digits of a number, as both address fields use them.
std::string encode_number(std::string_view number, bool length_in_octets) {
    const bool international = !number.empty() && number.front() == '+';
    if (international) number.remove_prefix(1);
    const std::string digits = digits_to_semi_octets(number);
    std::string out;
    out += static_cast<char>(length_in_octets ? digits.size() + 1 : number.size());
    out += static_cast<char>(international ? kTypeInternational : kTypeUnknown);
    return out + digits;
}

std::string encode_sender(std::string_view sender) {
    // An alphanumeric sender that is not GSM 7-bit or runs over 11 septets is sent as "Unknown".
    // The length octet counts semi-octets of the packed bits, e.g. 7 septets are 49 bits, (49 + 3)
    // / 4 = 13.
    if (is_phone_number(sender)) return encode_number(sender, false);
    auto septets = gsm7_encode(utf8_decode(sender));
    if (!septets || septets->size() > 11) septets = gsm7_encode(U"Unknown");
    const std::string packed = pack_septets(*septets);
    std::string out;
    out += static_cast<char>((septets->size() * 7 + 3) / 4);
    out += static_cast<char>(kTypeAlphanumeric);
    return out + packed;
}

// Expects the exact shape valid_timestamp checks, since it indexes without bounds checks.
std::string encode_timestamp(std::string_view ts) {
    // yy/MM/dd,hh:mm:ss+zz: the digit pairs sit at these offsets.
    static constexpr std::size_t kPairs[] = {0, 3, 6, 9, 12, 15, 18};
    std::string out;
    for (std::size_t pos : kPairs) {
        const unsigned tens = ts[pos] - '0';
        const unsigned units = ts[pos + 1] - '0';
        // Each pair is swapped into one octet, e.g. "59" becomes 0x95.
        out += static_cast<char>(units << 4 | tens);
    }
    // A negative zone sets bit 3 of the zone octet, which holds the zone's tens digit.
    if (ts[17] == '-') out.back() = static_cast<char>(out.back() | 0x08);
    return out;
}

std::string encode_service_centre(std::string_view smsc) {
    // A zero length octet alone stands for the modem's default service centre.
    return smsc.empty() ? std::string(1, '\0') : encode_number(smsc, true);
}

int header_indicator(const StoredMessage& message) {
    return message.header.empty() ? 0 : kUserDataHeaderIndicator;
}

// TP-DCS, then TP-UDL and TP-UD, header first: the septets of GSM 7-bit text start after fill
// bits that bring the header to a septet boundary.
struct UserData {
    unsigned char dcs = 0;
    std::string length_and_data;
};

UserData encode_user_data(const StoredMessage& message) {
    const Alphabet alphabet = stored_alphabet(message);
    const std::u32string text = utf8_decode(message.text);
    std::string header;
    // The header goes out with its length octet in front; the stored header lacks it.
    if (!message.header.empty()) header = static_cast<char>(message.header.size()) + message.header;
    UserData out;
    out.dcs = static_cast<unsigned char>(dcs_of(alphabet));
    if (alphabet == Alphabet::kGsm7) {
        // Dereferencing is sound because stored_alphabet picks GSM 7-bit only when the text
        // encodes.
        const std::string septets = *gsm7_encode(text);
        // Header septets round the header's bits up to whole septets: a 6-octet header is 48 bits,
        // (48 + 6) / 7 = 7 septets or 49 bits, so fill is 1 bit, and TP-UDL counts those 7 septets
        // plus the text's.
        const std::size_t header_septets = (header.size() * 8 + 6) / 7;
        const int fill = static_cast<int>(header_septets * 7 - header.size() * 8);
        out.length_and_data = static_cast<char>(header_septets + septets.size()) + header +
                              pack_septets(septets, fill);
        return out;
    }
    const std::string payload =
        alphabet == Alphabet::kUcs2 ? ucs2_encode(text) : from_hex(message.text).value_or("");
    out.length_and_data = static_cast<char>(header.size() + payload.size()) + header + payload;
    return out;
}

}  // namespace

Alphabet alphabet_of(unsigned dcs) {
    // Coding groups 00xx and 01xx carry the alphabet in bits 2 and 3; the reserved value 3 falls
    // back to GSM 7-bit. Group 1110 is UCS2, and group 1111 is 8-bit when bit 2 is set.
    if ((dcs & 0xC0) == 0x00 || (dcs & 0xC0) == 0x40) {
        switch ((dcs >> 2) & 0x03) {
            case 1:
                return Alphabet::kEightBit;
            case 2:
                return Alphabet::kUcs2;
            default:
                return Alphabet::kGsm7;
        }
    }
    if ((dcs & 0xF0) == 0xE0) return Alphabet::kUcs2;
    if ((dcs & 0xF0) == 0xF0 && (dcs & 0x04)) return Alphabet::kEightBit;
    return Alphabet::kGsm7;
}

unsigned dcs_of(Alphabet alphabet) {
    switch (alphabet) {
        case Alphabet::kEightBit:
            return 0x04;
        case Alphabet::kUcs2:
            return 0x08;
        case Alphabet::kGsm7:
            break;
    }
    return 0x00;
}

Alphabet stored_alphabet(const StoredMessage& message) {
    // An explicit UCS2 or 8-bit alphabet is kept; GSM 7-bit, or none, is checked against the text,
    // so text with characters outside GSM 7-bit goes as UCS2.
    if (message.alphabet && message.alphabet != Alphabet::kGsm7) return *message.alphabet;
    return gsm7_encode(utf8_decode(message.text)) ? Alphabet::kGsm7 : Alphabet::kUcs2;
}

std::size_t text_length(const StoredMessage& message) {
    const std::u32string chars = utf8_decode(message.text);
    switch (stored_alphabet(message)) {
        case Alphabet::kGsm7:
            return gsm7_encode(chars)->size();
        case Alphabet::kUcs2:
            return ucs2_encode(chars).size();
        case Alphabet::kEightBit:
            break;
    }
    // 8-bit text holds two hex digits per octet.
    return message.text.size() / 2;
}

int first_octet(const StoredMessage& message) {
    const int type = is_outgoing(message.status) ? kStoredSubmitFirstOctet : kDeliverFirstOctet;
    return type | header_indicator(message);
}

SubmitDecoding decode_submit(std::string_view hex, int tpdu_length) {
    const auto bytes = from_hex(hex);
    if (!bytes) return {std::nullopt, "not hex digits"};
    Reader in(*bytes);
    // The first octet counts the octets of the service centre address that follows, type octet
    // included; they are skipped.
    const unsigned sca_length = in.octet();
    in.take(sca_length);
    if (in.overrun()) return {std::nullopt, "service centre address runs past the end"};
    if (static_cast<int>(in.remaining()) != tpdu_length) {
        return {std::nullopt, "length " + std::to_string(tpdu_length) + " announced, " +
                                  std::to_string(in.remaining()) + " octets sent"};
    }

    const unsigned first = in.octet();
    // TP-MTI 01 in the low two bits marks an SMS-SUBMIT.
    if ((first & 0x03) != 0x01) return {std::nullopt, "not an SMS-SUBMIT"};
    // TP-VPF picks the validity field size below: none for 0, one octet for relative (2), seven
    // for enhanced (1) or absolute (3).
    const unsigned validity_format = (first >> 3) & 0x03;
    const bool has_header = first & 0x40;
    in.octet();  // message reference

    SubmitPdu pdu;
    pdu.report_requested = (first & kStatusReportRequest) != 0;
    const unsigned da_digits = in.octet();
    const unsigned da_type = in.octet();
    const std::string_view da = in.take((da_digits + 1) / 2);
    // Type-of-number 101 is alphanumeric, its length in semi-octets, so 13 semi-octets give 13 * 4
    // / 7 = 7 septets; 001 is international and gets a "+".
    if ((da_type & 0x70) == 0x50) {
        pdu.number = utf8_encode(gsm7_decode(unpack_septets(da, da_digits * 4 / 7)));
    } else {
        pdu.number = ((da_type & 0x70) == 0x10 ? "+" : "") + semi_octets_to_digits(da, da_digits);
    }
    in.octet();  // protocol identifier
    const Alphabet alphabet = alphabet_of(in.octet());
    pdu.alphabet = alphabet;
    static constexpr std::size_t kValidityOctets[] = {0, 7, 1, 7};
    in.take(kValidityOctets[validity_format]);
    const unsigned data_length = in.octet();
    const std::string_view data = in.take(in.remaining());
    // One overrun check covers every read above, as a short PDU only leaves zeros and short fields
    // behind.
    if (in.overrun()) return {std::nullopt, "PDU ends early"};
    if (pdu.number.empty()) return {std::nullopt, "no destination number"};

    // TP-UDL counts septets of GSM 7-bit data (header included), octets of any other.
    const std::size_t data_octets =
        alphabet == Alphabet::kGsm7 ? (data_length * 7 + 7) / 8 : data_length;
    if (data_octets != data.size())
        return {std::nullopt, "user data length does not match the data"};
    if (data_octets > kMaxUserDataOctets) return {std::nullopt, "user data longer than one SMS"};

    std::size_t header_octets = 0;
    if (has_header) {
        if (data.empty()) return {std::nullopt, "user data header missing"};
        // The header's first octet counts the octets after it, so the header spans that plus one.
        header_octets = static_cast<unsigned char>(data[0]) + 1u;
        if (header_octets > data.size()) return {std::nullopt, "user data header too long"};
        pdu.header = std::string(data.substr(1, header_octets - 1));
        const HeaderReading reading = read_header(pdu.header);
        if (!reading.error.empty()) return {std::nullopt, reading.error};
    }
    if (alphabet == Alphabet::kGsm7) {
        const std::size_t header_septets = (header_octets * 8 + 6) / 7;
        // A TP-UDL smaller than the septets the header takes is refused, since the text length
        // would go below zero.
        if (header_septets > data_length) return {std::nullopt, "user data header too long"};
        const int fill = static_cast<int>(header_septets * 7 - header_octets * 8);
        const std::string septets =
            unpack_septets(data.substr(header_octets), data_length - header_septets, fill);
        pdu.text = utf8_encode(gsm7_decode(septets));
    } else {
        const std::string_view payload = data.substr(header_octets);
        pdu.text =
            alphabet == Alphabet::kUcs2 ? utf8_encode(ucs2_decode(payload)) : to_hex(payload);
    }
    return {std::move(pdu), {}};
}

EncodedPdu encode_deliver(const StoredMessage& message, std::string_view smsc) {
    const UserData data = encode_user_data(message);
    std::string tpdu;
    tpdu += static_cast<char>(kDeliverFirstOctet | header_indicator(message));
    tpdu += encode_sender(message.number);
    tpdu += '\0';  // protocol identifier
    tpdu += static_cast<char>(data.dcs);
    tpdu += encode_timestamp(message.timestamp);
    tpdu += data.length_and_data;
    // tpdu_length leaves out the service centre address, matching the <length> AT+CMGR and AT+CMGL
    // report.
    return {to_hex(encode_service_centre(smsc) + tpdu), static_cast<int>(tpdu.size())};
}

EncodedPdu encode_submit(const StoredMessage& message, std::string_view smsc) {
    const UserData data = encode_user_data(message);
    std::string tpdu;
    tpdu += static_cast<char>(kStoredSubmitFirstOctet | header_indicator(message));
    // A stored copy sent from here carries message reference 0.
    tpdu += '\0';  // message reference
    tpdu += encode_sender(message.number);
    tpdu += '\0';  // protocol identifier
    tpdu += static_cast<char>(data.dcs);
    tpdu += static_cast<char>(kStoredSubmitValidity);
    tpdu += data.length_and_data;
    return {to_hex(encode_service_centre(smsc) + tpdu), static_cast<int>(tpdu.size())};
}

EncodedPdu encode_status_report(const StatusReport& report, std::string_view smsc) {
    std::string tpdu;
    tpdu += static_cast<char>(kStatusReportFirstOctet);
    tpdu += static_cast<char>(report.reference);
    tpdu += encode_sender(report.recipient);
    tpdu += encode_timestamp(report.sent);
    tpdu += encode_timestamp(report.discharged);
    tpdu += static_cast<char>(report.status);
    return {to_hex(encode_service_centre(smsc) + tpdu), static_cast<int>(tpdu.size())};
}

EncodedPdu encode_stored(const StoredMessage& message, std::string_view smsc) {
    // A status report takes precedence over the status when choosing the PDU type.
    if (message.report) return encode_status_report(*message.report, smsc);
    return is_outgoing(message.status) ? encode_submit(message, smsc)
                                       : encode_deliver(message, smsc);
}

bool is_phone_number(std::string_view number) {
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    if (number.empty() || number.size() > 20) return false;
    for (char c : number) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '*' && c != '#') return false;
    }
    return true;
}

bool fits_single_sms(std::string_view text) {
    const std::u32string chars = utf8_decode(text);
    if (const auto septets = gsm7_encode(chars)) return septets->size() <= kMaxSeptets;
    return ucs2_encode(chars).size() / 2 <= kMaxUcs2Units;
}

bool valid_timestamp(std::string_view ts) {
    // 'd' is a digit, 's' the zone's sign, anything else itself.
    static constexpr std::string_view kShape = "dd/dd/dd,dd:dd:ddsdd";
    if (ts.size() != kShape.size()) return false;
    for (std::size_t i = 0; i < ts.size(); ++i) {
        const char c = ts[i];
        const bool ok = kShape[i] == 'd'   ? std::isdigit(static_cast<unsigned char>(c)) != 0
                        : kShape[i] == 's' ? c == '+' || c == '-'
                                           : c == kShape[i];
        if (!ok) return false;
    }
    auto field = [ts](std::size_t pos) { return (ts[pos] - '0') * 10 + (ts[pos + 1] - '0'); };
    const int month = field(3), day = field(6), hour = field(9), minute = field(12),
              second = field(15), zone = field(18);
    // Only ranges are checked: any day up to 31 passes for any month. The zone stops at 79 because
    // its tens digit must stay below 8, leaving bit 3 free for the sign.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour < 24 && minute < 60 &&
           second < 60 && zone <= 79;
}

}  // namespace modem_sim
