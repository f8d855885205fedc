// A stored message read back: in PDU mode from its hex, in text mode from the +CMGR
// header (with AT+CSDH=1) and the text line, which is hex only when the header says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sms/cmgr_header.h"
#include "sms/data_coding.h"
#include "sms/message_read.h"
#include "sms/octets.h"
#include "sms/read_pdu.h"
#include "sms/submit_pdu.h"
#include "sms/text_mode_body.h"

namespace {

// Renders octets as hex through hexText, so that 8-bit data can be compared with the hex strings
// the cases hold.
std::string hexOf(const Octets& octets) {
    return utf8(hexText(octets));
}

// Turns the optional part information into the "reference:index/count" form the cases use. A
// message with no concatenation header gives "-", so a missing part and a wrong part both show up
// in one string comparison.
std::string partOf(const std::optional<SmsPartInfo>& part) {
    if (!part) return "-";
    return std::to_string(part->reference) + ":" + std::to_string(part->index) + "/" +
           std::to_string(part->count);
}

// Each DCS byte is mapped to the coding its group names. As the cases show, reserved groups such
// as 0x0C, 0x80 and 0xB8 fall back to GSM 7-bit, and the compressed groups 0x20 and 0x28 come out
// as 8-bit data.
TEST(DataCoding, EveryGroup) {
    using enum SmsCoding;
    const std::pair<int, SmsCoding> cases[] = {
        {0x00, Gsm7}, {0x04, EightBit}, {0x08, Ucs2},     {0x0C, Gsm7},  // reserved
        {0x10, Gsm7}, {0x11, Gsm7},     {0x15, EightBit}, {0x18, Ucs2},  // with a class
        {0x1A, Ucs2}, {0x20, EightBit}, {0x28, EightBit},                // compressed
        {0x40, Gsm7}, {0x48, Ucs2},     {0x54, EightBit},                // deleted once read
        {0x80, Gsm7}, {0xB8, Gsm7},                                      // reserved groups
        {0xC0, Gsm7}, {0xD8, Gsm7},     {0xE0, Ucs2},     {0xEB, Ucs2},  // message waiting
        {0xF0, Gsm7}, {0xF1, Gsm7},     {0xF4, EightBit}, {0xF6, EightBit},
    };
    // std::hex makes a failing case print its DCS in hex, as the table writes it.
    for (const auto& [dcs, coding] : cases)
        EXPECT_EQ(codingOfDcs(static_cast<std::uint8_t>(dcs)), coding) << std::hex << dcs;
    EXPECT_EQ(codingName(Gsm7), u"GSM 7-bit");
    EXPECT_EQ(codingName(EightBit), u"8-bit data");
    EXPECT_EQ(codingName(Ucs2), u"Unicode");
}

struct PduCase {
    const char* what;
    std::string hex;
    // True for a stored SMS-SUBMIT, as gammu's parts are. Those PDUs carry no time stamp, so their
    // timeStamp stays empty.
    bool submit;
    // centre is empty when the PDU begins with 00, a service-centre field of zero length.
    std::string centre, number, timeStamp;
    SmsCoding coding;
    std::string text;  // UTF-8; the octets in hex for 8-bit data
    std::string part;  // reference:index/count, or "-"
};

// PDUs published or written by others: tutorials, modem-sim's stored messages (which gammu
// reads right), and gammu's own parts of long messages, read back as stored SMS-SUBMITs.
TEST(ReadPdu, MessagesFromElsewhere) {
    // The 16-bit case carries reference 0x1234, which reads as 4660. The impossible case names
    // part 3 of 2; it is read as no part at all, and its text is kept.
    const PduCase cases[] = {
        {"the classic SMS-DELIVER",
         "07917283010010F5040BC87238880900F1000099309251619580"
         "0AE8329BFD4697D9EC37",
         false, "+27381000015", "27838890001", "99/03/29,15:16:59+08", SmsCoding::Gsm7,
         "hellohello", "-"},
        {"How are you?",
         "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741"
         "F977FD07",
         false, "+31624000000", "+31641600986", "02/08/26,19:37:41-00", SmsCoding::Gsm7,
         "How are you?", "-"},
        {"an alphanumeric sender",
         "00040BD0C7F7FBCC2E03000062102030405000"
         "0CC8F71D14969741F977FD07",
         false, "", "Google", "26/01/02,03:04:05+00", SmsCoding::Gsm7, "How are you?", "-"},
        {"modem-sim, Unicode",
         "0791836104000000040C918361101122220008621020304050881401060061"
         "006F002C002020AC0020007B0078007D",
         false, "+381640000000", "+381601112222", "26/01/02,03:04:05-08", SmsCoding::Ucs2,
         "Ćao, € {x}", "-"},
        {"modem-sim, digits only",
         "0791836104000000040C918361143254760000621020304050400830"
         "182D0683D164",
         false, "+381640000000", "+381641234567", "26/01/02,03:04:05+04", SmsCoding::Gsm7,
         "00410042", "-"},
        {"gammu, part 2 of 2, the euro sign first",
         "079183610400000051000C918361143254760000FF13050003D602023665B1582C168BC562B118", true,
         "+381640000000", "+381641234567", "", SmsCoding::Gsm7, "€bbbbbbbbbb", "214:2/2"},
        {"gammu, part 3 of 3",
         "079183610400000051000C918361143254760000FF65050003DB03036C375C0E1693CD6835DB0D9783C5"
         "64335ACD76C3E56031D98C56B3DD7039584C36A3D56C375C0E1693CD6835DB0D9783C564335ACD76C3E5"
         "6031D98C56B3DD7039584C36A3D56C375C0E1693CD6835DB0D9703",
         true, "+381640000000", "+381641234567", "", SmsCoding::Gsm7,
         "67890123456789012345678901234567890123456789012345678901234567890123456789012345678"
         "90123456789",
         "219:3/3"},
        {"gammu, Unicode part 2 of 2",
         "079183610400000051000C918361143254760008FF28050003CB02020432043E00200417043404400430"
         "0432043E002004170434044004300432043E0020",
         true, "+381640000000", "+381641234567", "", SmsCoding::Ucs2, "во Здраво Здраво ",
         "203:2/2"},
        {"8-bit data, class 1",
         "00040C9183611432547600F562102030405000"
         "04DEADBEEF",
         false, "", "+381641234567", "26/01/02,03:04:05+00", SmsCoding::EightBit, "DEADBEEF", "-"},
        {"a 16-bit reference",
         "00440C918361143254760008621020304050000B"
         "06080412340302"
         "0416"
         "0417",
         false, "", "+381641234567", "26/01/02,03:04:05+00", SmsCoding::Ucs2, "ЖЗ", "4660:2/3"},
        {"an impossible part is no part",
         "00440C9183611432547600086210203040500008"
         "050003"
         "0102030416",
         false, "", "+381641234567", "26/01/02,03:04:05+00", SmsCoding::Ucs2, "Ж", "-"},
    };
    for (const PduCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadPdu pdu = readPdu(fromUtf8(c.hex));
        // Every case in this table must read without error; malformed PDUs are checked in the next
        // test.
        EXPECT_EQ(pdu.error, u"");
        EXPECT_EQ(pdu.submit, c.submit);
        EXPECT_EQ(utf8(pdu.serviceCentre), c.centre);
        EXPECT_EQ(utf8(pdu.number), c.number);
        EXPECT_EQ(utf8(pdu.timeStamp), c.timeStamp);
        EXPECT_EQ(pdu.userData.coding, c.coding);
        // 8-bit data has no text, so its octets are compared as hex; every other coding is
        // compared by its decoded text in UTF-8.
        EXPECT_EQ(
            c.coding == SmsCoding::EightBit ? hexOf(pdu.userData.data) : utf8(pdu.userData.text),
            c.text);
        EXPECT_EQ(partOf(pdu.userData.part), c.part);
    }
}

TEST(ReadPdu, BrokenPdusSayWhy) {
    // An empty or odd-length string such as "0011000" fails as hex before any field is read. For
    // 0006 and 0007, the low two bits of the first octet select a status report or a reserved
    // type, which are refused rather than read.
    const std::pair<std::string, std::string> cases[] = {
        {"", "the PDU is not hex digits"},
        {"0011000", "the PDU is not hex digits"},
        {"00ZZ", "the PDU is not hex digits"},
        {"07918361040000", "the PDU ends early"},
        {"0006", "the PDU is a status report, not a message"},
        {"0007", "the PDU is of a reserved kind, not a message"},
        {"00040C918361143254760000621020", "the PDU ends early"},
        {"00040C9183611432547600006210203040504005C8", "the PDU ends before its user data does"},
        {"00040C9183611432547600086210203040504003000041",
         "a Unicode message holds half a character"},
        {"00440C9183611432547600086210203040500004"
         "05000301",
         "the user data header runs past the message"},
    };
    for (const auto& [hex, error] : cases) {
        const ReadPdu pdu = readPdu(fromUtf8(hex));
        EXPECT_EQ(utf8(pdu.error), error) << hex;
    }
    // What could be read stays: the text before the end; shown, it says it was cut.
    EXPECT_EQ(readPdu(u"00040C9183611432547600006210203040504005C8").userData.text, u"H");
    // decodedNote shows the text that was read, followed by the reason the message was cut, all on
    // one line.
    EXPECT_EQ(decodedNote(u"00040C9183611432547600006210203040504005C8", {u"H"}),
              u"SMS text: H [cut short: the PDU ends before its user data does]");
}

// readCmgrHeader accepts only the text-mode +CMGR forms for a received (REC) or stored (STO)
// message. A PDU-mode reply, a status report, a +CMGL line and an empty header each give nothing.
TEST(CmgrHeader, TheTextModeForms) {
    struct Case {
        std::string line;
        std::optional<bool> submit;  // nothing: not a text-mode header
        std::string number = {}, timeStamp = {};
        int firstOctet = -1, dcs = -1, length = -1;  // -1: not given
    };
    // With AT+CSDH=1 a received message lists oa, alpha, scts, tooa, fo, pid, dcs, sca, tosca and
    // length. Stored messages lack scts, so their timeStamp is empty. A dcs of "x" is left unset,
    // while the length after it is still read.
    const Case cases[] = {
        {"+CMGR: \"REC READ\",\"+381601112222\",,\"26/01/02,03:04:05-08\",145,4,0,8,"
         "\"+381640000000\",145,20",
         false, "+381601112222", "26/01/02,03:04:05-08", 4, 8, 20},
        {"+CMGR: \"REC UNREAD\",\"+381641234567\",\"Doe, John\",\"26/01/02,03:04:05+04\",145,68,"
         "0,0,\"+381640000000\",145,160",
         false, "+381641234567", "26/01/02,03:04:05+04", 68, 0, 160},
        {"+CMGR: \"REC READ\",\"+381641234567\",,\"26/01/02,03:04:05+04\"", false, "+381641234567",
         "26/01/02,03:04:05+04"},
        {"+CMGR: \"STO SENT\",\"+381641234567\",,145,17,0,8,167,\"+381640000000\",145,28", true,
         "+381641234567", "", 17, 8, 28},
        {"+CMGR: \"STO UNSENT\",\"0641234567\",,129,81,0,0,,\"+381640000000\",145,153", true,
         "0641234567", "", 81, 0, 153},
        {"+CMGR: \"STO UNSENT\",\"0641234567\",", true, "0641234567", ""},
        {"+CMGR: \"REC READ\",\"+381641234567\",,\"26/01/02,03:04:05+04\",145,4,0,x,\"\",145,8",
         false, "+381641234567", "26/01/02,03:04:05+04", 4, -1, 8},
        {"+CMGR: 0,,26", std::nullopt},  // PDU mode
        {"+CMGR: \"REC READ\",6,12,\"+381641234567\",145,\"26/01/02,03:04:05+04\","
         "\"26/01/02,03:04:09+04\",0",
         std::nullopt},  // a status report
        {"+CMGL: 1,\"REC READ\",\"+381641234567\",,\"26/01/02,03:04:05+04\"", std::nullopt},
        {"+CMGR: ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto header = readCmgrHeader(fromUtf8(c.line));
        // A header is expected exactly when the case gives submit; when neither has one, nothing
        // more is checked.
        ASSERT_EQ(header.has_value(), c.submit.has_value());
        if (!header) continue;
        EXPECT_EQ(header->submit, *c.submit);
        EXPECT_EQ(utf8(header->number), c.number);
        EXPECT_EQ(utf8(header->timeStamp), c.timeStamp);
        // Absent optional fields become -1, so each one compares with the case's default in one
        // line.
        EXPECT_EQ(header->firstOctet ? *header->firstOctet : -1, c.firstOctet);
        EXPECT_EQ(header->dcs ? *header->dcs : -1, c.dcs);
        EXPECT_EQ(header->length ? static_cast<int>(*header->length) : -1, c.length);
    }
}

// The text line read as its header says: hex only for UCS2, 8-bit data, or a user data
// header, and as the modem gave it otherwise.
TEST(TextModeBody, ReadAsTheHeaderSays) {
    struct Case {
        const char* what;
        std::string header, line;
        SmsCoding coding;
        std::string text, part, error = {};
    };
    // The prefix ends after tooa, so each case appends fo, pid, dcs, sca, tosca and length. A
    // first octet of 68 (0x44) has the user-data-header bit 0x40 set, and 4 does not. A dcs of 8
    // or 24 (0x18) is UCS2, 0 or 240 (0xF0) is GSM 7-bit, and 4 is 8-bit.
    const std::string deliver =
        "+CMGR: \"REC READ\",\"+381641234567\",,\"26/01/02,03:04:05+04\",145,";
    // When hex is due but the line is not hex, the raw line is kept as text and an error is set. A
    // GSM line with the header bit set that is not hex is shown as it came, with no part.
    const Case cases[] = {
        {"UCS2 (modem-sim)", deliver + "4,0,8,\"+381640000000\",145,20",
         "01060061006F002C002020AC0020007B0078007D", SmsCoding::Ucs2, "Ćao, € {x}", "-"},
        {"UCS2, lower-case hex", deliver + "4,0,8,\"+381640000000\",145,4", "04170434",
         SmsCoding::Ucs2, "Зд", "-"},
        {"UCS2 with a class", deliver + "4,0,24,\"+381640000000\",145,4", "04170434",
         SmsCoding::Ucs2, "Зд", "-"},
        {"digits, GSM 7-bit", deliver + "4,0,0,\"+381640000000\",145,8", "00410042",
         SmsCoding::Gsm7, "00410042", "-"},
        {"digits, class 0 GSM 7-bit", deliver + "4,0,240,\"+381640000000\",145,8", "00410042",
         SmsCoding::Gsm7, "00410042", "-"},
        {"digits, no AT+CSDH", "+CMGR: \"REC READ\",\"+381641234567\",,\"26/01/02,03:04:05+04\"",
         "00410042", SmsCoding::Gsm7, "00410042", "-"},
        {"text, GSM 7-bit", deliver + "4,0,0,\"+381640000000\",145,11", "Hello there",
         SmsCoding::Gsm7, "Hello there", "-"},
        {"8-bit data", deliver + "4,0,4,\"+381640000000\",145,4", "DEADBEEF", SmsCoding::EightBit,
         "DEADBEEF", "-"},
        {"UCS2, part 1 of 2", deliver + "68,0,8,\"+381640000000\",145,10", "050003B5020104170434",
         SmsCoding::Ucs2, "Зд", "181:1/2"},
        {"8-bit, part 2 of 2", deliver + "68,0,4,\"+381640000000\",145,8", "0500030702020102",
         SmsCoding::EightBit, "0102", "7:2/2"},
        {"stored UCS2 part",
         "+CMGR: \"STO SENT\",\"+381641234567\",,145,81,0,8,167,"
         "\"+381640000000\",145,10",
         "0500032A020204170434", SmsCoding::Ucs2, "Зд", "42:2/2"},
        // gammu's part 2 of "€bbbbbbbbbb", its user data as hex.
        {"GSM 7-bit, part 2 of 2", deliver + "68,0,0,\"+381640000000\",145,19",
         "050003D602023665B1582C168BC562B118", SmsCoding::Gsm7, "€bbbbbbbbbb", "214:2/2"},
        {"GSM 7-bit with a header, shown as text", deliver + "68,0,0,\"+381640000000\",145,5",
         "Hello", SmsCoding::Gsm7, "Hello", "-"},
        {"UCS2 that is not hex", deliver + "4,0,8,\"+381640000000\",145,5", "Hello",
         SmsCoding::Ucs2, "Hello", "-", "the Unicode message is not hex digits"},
        {"8-bit that is not hex", deliver + "4,0,4,\"+381640000000\",145,3", "ABC",
         SmsCoding::EightBit, "ABC", "-", "the 8-bit message is not hex digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto header = readCmgrHeader(fromUtf8(c.header));
        ASSERT_TRUE(header);
        // The parsed header decides whether the line is read as hex and in which coding.
        const UserData body = readTextModeBody(*header, fromUtf8(c.line));
        EXPECT_EQ(body.coding, c.coding);
        // An 8-bit body that failed as hex is compared by the raw text it kept.
        EXPECT_EQ(body.coding == SmsCoding::EightBit && c.error.empty() ? hexOf(body.data)
                                                                        : utf8(body.text),
                  c.text);
        EXPECT_EQ(partOf(body.part), c.part);
        EXPECT_EQ(utf8(body.error), c.error);
    }
}

// Seven fill bits after a text of 7, 15, ... septets look like one more '@'; without a
// length that settles it, the last '@' that only fills is dropped.
TEST(TextModeBody, FillBitsAreNoAt) {
    // First octet 68 sets the header bit and dcs 0 is GSM 7-bit, so each case appends only the
    // length.
    const std::string deliver =
        "+CMGR: \"REC READ\",\"+381641234567\",,\"26/01/02,03:04:05+04\",145,68,0,0,"
        "\"+381640000000\",145,";
    // A 6-octet header (7 septets with its fill bit), then "abcdefgh": 105 bits, so the
    // last octet ends in 7 fill bits, as "abcdefgh@" would end.
    const Text line = u"050003010201C2E231B96C3EA301";
    // The header takes 7 septets and "abcdefgh" takes 8. A septet count of 15 ends the text; 16
    // reads the seven fill bits as one more '@'. 28 fits neither count, so the trailing '@' is
    // dropped as fill.
    const std::pair<std::string, std::string> cases[] = {
        {"16", "abcdefgh@"},  // <length> counts the septets: the '@' is one
        {"15", "abcdefgh"},
        {"28", "abcdefgh"},  // <length> counts something else: fill bits are no '@'
    };
    for (const auto& [length, text] : cases) {
        const auto header = readCmgrHeader(fromUtf8(deliver + length));
        ASSERT_TRUE(header);
        EXPECT_EQ(utf8(readTextModeBody(*header, line).text), text) << length;
    }
    // In PDU mode the user data length always says.
    const std::string pdu = "00440C91836114325476000062102030405000";
    // The prefix ends with the time stamp, so the next octet is the user data length in septets.
    // 0x10 is 16 and keeps the '@'; 0x0F is 15 and drops it.
    EXPECT_EQ(readPdu(fromUtf8(pdu + "10") + line).userData.text, u"abcdefgh@");
    EXPECT_EQ(readPdu(fromUtf8(pdu + "0F") + line).userData.text, u"abcdefgh");
}

// What the program sends reads back as it was typed, part by part, each part named.
TEST(ReadPdu, ReadsBackWhatWeSend) {
    Text gsm, ucs2;
    // Among 400 characters, a two-septet € falls every 37 and an '@' every 11, so the cuts land
    // near escapes.
    for (int i = 0; i < 400; ++i) gsm += i % 37 == 0 ? u"€" : i % 11 == 0 ? u"@" : u"x";
    // An emoji, a surrogate pair, comes every 10 characters, so the UCS2 cuts must keep pairs
    // whole.
    for (int i = 0; i < 150; ++i) ucs2 += i % 10 == 0 ? u"😀" : u"Ж";
    // The empty body still gives one PDU, with no part header.
    for (const Text& body : {Text{}, Text{u"@"}, Text{u"Zdravo, čćšžđ!"}, gsm, ucs2}) {
        const SmsParts parts = splitSms(body);
        // Reference 0x9C is 156, which is why each part of a multipart message reads back as
        // "156:i/n".
        const SubmitPdus sent = submitPdus(u"\"+381641234567\"", parts, 0x9C);
        ASSERT_EQ(sent.pdus.size(), parts.parts.size());
        Text joined;
        for (std::size_t i = 0; i < sent.pdus.size(); ++i) {
            const ReadPdu pdu = readPdu(sent.pdus[i].hex);
            EXPECT_EQ(pdu.error, u"");
            EXPECT_TRUE(pdu.submit);
            // The number comes back with its + but without the quotes it was typed with.
            EXPECT_EQ(pdu.number, u"+381641234567");
            EXPECT_EQ(pdu.userData.coding, parts.coding);
            EXPECT_EQ(partOf(pdu.userData.part), parts.parts.size() == 1
                                                     ? "-"
                                                     : "156:" + std::to_string(i + 1) + "/" +
                                                           std::to_string(parts.parts.size()));
            joined += pdu.userData.text;
        }
        // The joined part texts must equal the body, so no cut may lose, double or split a
        // character.
        EXPECT_EQ(joined, body) << utf8(body);
    }
}

}  // namespace
