// PDU decoding and encoding, checked against PDUs that gammu wrote or read back correctly.
#include "pdu.h"

#include <gtest/gtest.h>

#include "charset.h"
#include "concatenation.h"

namespace modem_sim {
namespace {

// One decoding case: a PDU as hex, the octet count announced with it, and the number and text it
// must yield. The count leaves out the service centre address. The first case has 54 hex digits,
// which is 27 octets; less its 8-octet service centre prefix, that gives 19.
struct SubmitCase {
    const char* name;
    std::string hex;
    int length;
    std::string number;
    std::string text;
};

// The cases cover PDUs with and without a service centre, UCS2 text and a national number. They
// also cover a part whose expected text is only what follows its concatenation header.
const SubmitCase kSubmits[] = {
    {"gammu, 7-bit, with service centre", "079183610400000011000C918361143254760000FF05E8329BFD06",
     19, "+381641234567", "hello"},
    {"no service centre, relative validity", "0011000B916407281553F80000AA0AE8329BFD4697D9EC37", 23,
     "+46708251358", "hellohello"},
    {"UCS2", "0011000C918361143254760008AA0401060061", 18, "+381641234567", "Ća"},
    {"7-bit after a concatenation header (gammu, second of two)",
     "079183610400000051000C918361143254760000FF180500039D0202C865F3199D5687C56372D97C46A7D5", 35,
     "+381641234567", "defghijabcdefghij"},
    {"national number", "0001000A8160412345670000026131", 14, "0614325476", "ab"},
};

// An ASSERT_TRUE failing inside the loop returns from the whole test, so the cases after the
// failing one are not checked.
TEST(DecodeSubmit, ReadsNumberAndText) {
    for (const auto& c : kSubmits) {
        SCOPED_TRACE(c.name);
        // On failure decode_submit leaves pdu empty and puts the reason in error, which the
        // assertion prints.
        const auto decoded = decode_submit(c.hex, c.length);
        ASSERT_TRUE(decoded.pdu) << decoded.error;
        EXPECT_EQ(decoded.pdu->number, c.number);
        EXPECT_EQ(decoded.pdu->text, c.text);
    }
}

// One part of a long message each, as gammu sent them: the text after the header (GSM 7-bit
// after fill bits) and the part the concatenation element names.
TEST(DecodeSubmit, ReadsPartsOfLongMessages) {
    // Each long-message case adds the alphabet the decoder must report and the concatenation
    // element the raw header must hold.
    const struct {
        const char* name;
        std::string hex;
        int length;
        std::string text;
        Alphabet alphabet;
        // Expected as {reference, count, number}, the order the loop compares them. The 16-bit
        // case's 5344 is the hex 14E0 inside its header.
        Concatenation part;
    } cases[] = {
        {"7-bit, 8-bit reference",
         "079183610400000051000C918361143254760000FF10050003D702023665F1985C369FD1",
         28,
         "€bcdefgh",
         Alphabet::kGsm7,
         {215, 2, 2}},
        {"7-bit, 16-bit reference",
         "079183610400000051000C918361143254760000FF1106080414E002029BB2784C2E9BCF68",
         29,
         "€bcdefgh",
         Alphabet::kGsm7,
         {5344, 2, 2}},
        {"UCS2",
         "079183610400000051000C918361143254760008FF0E050003E90202040B0430043E0021",
         28,
         "Ћао!",
         Alphabet::kUcs2,
         {233, 2, 2}},
        {"8-bit data after another element",
         "0051000C918361143254760004AA0F0B0504000A00000003010201C0FFEE",
         29,
         "C0FFEE",
         Alphabet::kEightBit,
         {1, 2, 1}},
    };
    // Every case here was sent to the same number, so the number is compared against one literal
    // rather than a field.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode_submit(c.hex, c.length);
        ASSERT_TRUE(decoded.pdu) << decoded.error;
        EXPECT_EQ(decoded.pdu->number, "+381641234567");
        EXPECT_EQ(decoded.pdu->text, c.text);
        EXPECT_EQ(decoded.pdu->alphabet, c.alphabet);
        // The decoded PDU keeps its user data header raw, and read_header parses it here. Every
        // case must yield a part, and ASSERT_TRUE makes sure of this before the part is
        // dereferenced.
        const auto part = read_header(decoded.pdu->header).part;
        ASSERT_TRUE(part);
        EXPECT_EQ(part->reference, c.part.reference);
        EXPECT_EQ(part->count, c.part.count);
        EXPECT_EQ(part->number, c.part.number);
    }
}

TEST(DecodeSubmit, RefusesBrokenPdus) {
    // Each broken input must give exactly one error text. The 161-septet case needs 161 × 7 = 1127
    // bits, which is 141 octets or 282 hex digits. Its announced 155 is the 14 octets after the
    // empty service centre plus those 141. An odd digit count gets the same error as a non-hex
    // digit.
    const struct {
        const char* name;
        std::string hex;
        int length;
        std::string error;
    } cases[] = {
        {"not hex", "00110Z", 2, "not hex digits"},
        {"odd number of digits", "0011000", 3, "not hex digits"},
        {"length does not match", "079183610400000011000C918361143254760000FF05E8329BFD06", 20,
         "length 20 announced, 19 octets sent"},
        {"an SMS-DELIVER", "0004000C918361143254760000622131010000400168", 21, "not an SMS-SUBMIT"},
        {"user data shorter than its length", "0011000C918361143254760000FF05E8329B", 17,
         "user data length does not match the data"},
        {"service centre runs past the end", "0991836104", 0,
         "service centre address runs past the end"},
        {"ends inside the address", "0011000C9183611432", 8, "PDU ends early"},
        {"161 septets, more than one SMS holds",
         "0011000C91836114325476000000A1" + std::string(282, '0'), 155,
         "user data longer than one SMS"},
        {"header longer than the data", "0051000C91836114325476000000020600", 16,
         "user data header too long"},
        {"header element past the header", "0051000C918361143254760004000403000401", 18,
         "user data header element runs past the header"},
        {"concatenation element of a wrong length", "0051000C91836114325476000400050400020102", 19,
         "concatenation element of a wrong length"},
        {"concatenation element names part 0", "0051000C9183611432547600040006050003010200", 20,
         "concatenation element names part 0 of 2"},
        {"concatenation element names part 3 of 2", "0051000C9183611432547600040006050003010203",
         20, "concatenation element names part 3 of 2"},
    };
    // Comparing the exact strings means any change to the decoder's error wording must be matched
    // here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode_submit(c.hex, c.length);
        EXPECT_FALSE(decoded.pdu);
        EXPECT_EQ(decoded.error, c.error);
    }
}

// One encoding case: the stored message to encode, and the hex and TPDU octet count the encoder
// must produce.
struct DeliverCase {
    const char* name;
    StoredMessage message;
    std::string hex;
    int length;
};

// gammu getallsms read each of these back as the message it came from.
const DeliverCase kDelivers[] = {
    {"7-bit",
     {MessageStatus::kRecUnread, "+381641234567", "26/12/13,10:00:00+04", "Hello from the board"},
     "0791836104000000040C9183611432547600006221310100004014C8329BFD0699E5EF36888E2E83C4EFB09C0C",
     37},
    {"UCS2, negative zone",
     {MessageStatus::kRecUnread, "+381601112222", "26/01/02,03:04:05-08", "Ćao, ovo je € test {x}"},
     "0791836104000000040C918361101122220008621020304050882C01060061006F002C0020006F0076006F0020006"
     "A0065002020AC002000740065007300740020007B0078007D",
     63},
    {"alphanumeric sender, extension characters stay 7-bit",
     {MessageStatus::kRecUnread, "Telenor", "26/12/13,10:00:00+04",
      "Line one\nline two \"quoted\""},
     "0791836104000000040DD0D432BBEC7ECB010000622131010000401ACCB4BB0C7ABBCB0A76DA5D06D1EF6F90285E7"
     "FD3"
     "CB6411",
     43},
    {"8-bit data",
     {MessageStatus::kRecUnread, "+381641234567", "26/12/13,10:00:00+04", "C0FFEE",
      Alphabet::kEightBit},
     "0791836104000000040C9183611432547600046221310100004003C0FFEE",
     22},
    // The second parts of long messages, read by gammu geteachsms joined with their first.
    {"7-bit part, fill bit after the header",
     {MessageStatus::kRecUnread, "+381641234567", "26/12/13,10:00:00+04", "€bcdefgh",
      Alphabet::kGsm7, std::string("\x00\x03\x01\x02\x02", 5)},
     "0791836104000000440C91836114325476000062213101000040100500030102023665F1985C369FD1",
     33},
    {"UCS2 part",
     {MessageStatus::kRecUnread, "+381601112222", "26/01/02,03:04:05-08", "Ћао!", Alphabet::kUcs2,
      std::string("\x00\x03\x02\x02\x02", 5)},
     "0791836104000000440C918361101122220008621020304050880E050003020202040B0430043E0021",
     33},
};

TEST(EncodeDeliver, MatchesPdusGammuReads) {
    for (const auto& c : kDelivers) {
        SCOPED_TRACE(c.name);
        // All cases use the same service centre, so every expected hex starts with the same 16
        // digits for it.
        const EncodedPdu pdu = encode_deliver(c.message, "+381640000000");
        EXPECT_EQ(pdu.hex, c.hex);
        EXPECT_EQ(pdu.tpdu_length, c.length);
    }
}

TEST(EncodeDeliver, WithoutServiceCentre) {
    const EncodedPdu pdu = encode_deliver(kDelivers[0].message, "");
    // Replacing those 16 hex digits, the 8-octet service centre address, with 00 must leave the
    // TPDU and its length unchanged.
    EXPECT_EQ(pdu.hex, "00" + kDelivers[0].hex.substr(16));
    EXPECT_EQ(pdu.tpdu_length, kDelivers[0].length);
}

// A kept copy of a message sent reads back as the SMS-SUBMIT it was: the PDU that gammu sent
// for "hello" but for its validity period, and a UCS2 one decodes to its text again.
TEST(EncodeSubmit, ReadsBackAsSent) {
    // A sent message with an empty timestamp.
    const StoredMessage hello{MessageStatus::kStoSent, "+381641234567", "", "hello"};
    const EncodedPdu pdu = encode_submit(hello, "+381640000000");
    // This differs from the first kSubmits PDU only in the validity octet, A7 in place of FF.
    EXPECT_EQ(pdu.hex, "079183610400000011000C918361143254760000A705E8329BFD06");
    EXPECT_EQ(pdu.tpdu_length, 19);
    // For a kStoSent message, encode_stored must give the same PDU as encode_submit.
    EXPECT_EQ(encode_stored(hello, "+381640000000").hex, pdu.hex);

    // Cyrillic and these Latin letters are expected to push the text to UCS2. The PDU is encoded
    // with no service centre and must still decode back to the national number unchanged.
    const StoredMessage serbian{MessageStatus::kStoSent, "0614325476", "", "Здраво, čćšžđ!"};
    const EncodedPdu ucs2 = encode_stored(serbian, "");
    const auto decoded = decode_submit(ucs2.hex, ucs2.tpdu_length);
    ASSERT_TRUE(decoded.pdu) << decoded.error;
    EXPECT_EQ(decoded.pdu->number, serbian.number);
    EXPECT_EQ(decoded.pdu->text, serbian.text);
    EXPECT_EQ(decoded.pdu->alphabet, Alphabet::kUcs2);
}

// A kept part of a long message reads back as the PDU gammu sent, but for its validity period.
TEST(EncodeSubmit, KeptPartReadsBackAsSent) {
    const std::string sent =
        "079183610400000051000C918361143254760000FF10050003D702023665F1985C369FD1";
    const auto decoded = decode_submit(sent, 28);
    ASSERT_TRUE(decoded.pdu) << decoded.error;
    const SubmitPdu& pdu = *decoded.pdu;
    // The decoded number, text, alphabet and raw header are copied straight into the kept message,
    // so the header is carried over as bytes rather than rebuilt.
    const StoredMessage kept{
        MessageStatus::kStoSent, pdu.number, "", pdu.text, pdu.alphabet, pdu.header};
    const EncodedPdu read = encode_stored(kept, "+381640000000");
    // The expected hex is the sent hex with FF replaced by A7; the length stays 28 because the
    // validity octet is still present.
    EXPECT_EQ(read.hex, "079183610400000051000C918361143254760000A710050003D702023665F1985C369FD1");
    EXPECT_EQ(read.tpdu_length, 28);
    // 0x51 is the first octet of the sent PDU, the 51 that follows its service centre.
    EXPECT_EQ(first_octet(kept), 0x51);
    // The user data length 0x10 counts 16 septets. The 6 header octets are 48 bits, padded to 7
    // septets, which leaves 9: two septets for € and seven for bcdefgh.
    EXPECT_EQ(text_length(kept), 9u);  // septets, the header left out
}

TEST(SingleSms, Limits) {
    // One SMS holds 160 septets of GSM 7-bit text.
    EXPECT_TRUE(fits_single_sms(std::string(160, 'a')));
    EXPECT_FALSE(fits_single_sms(std::string(161, 'a')));
    // '{' takes two septets.
    EXPECT_TRUE(fits_single_sms(std::string(80, 'a') + std::string(40, '{')));
    // 80 + 40 × 2 = 160 septets fit, while 41 braces make 162.
    EXPECT_FALSE(fits_single_sms(std::string(80, 'a') + std::string(41, '{')));
    std::string cyrillic;
    // ж is outside the GSM alphabet, so the text needs UCS2 at two octets a character: 70 × 2 =
    // 140 octets fit, 71 do not.
    for (int i = 0; i < 70; ++i) cyrillic += "ж";
    EXPECT_TRUE(fits_single_sms(cyrillic));
    EXPECT_FALSE(fits_single_sms(cyrillic + "ж"));
}

TEST(Timestamp, Shape) {
    // Valid stamps include a zone of -48 and the edges of each field.
    for (const char* good :
         {"26/12/13,10:00:00+04", "00/01/01,00:00:00-48", "99/12/31,23:59:59+00"}) {
        EXPECT_TRUE(valid_timestamp(good)) << good;
    }
    // The rejected stamps have no zone, month 13, a space for the comma, hour 24, a sign other
    // than + or -, a four-digit year, or day 00.
    for (const char* bad : {"26/12/13,10:00:00", "26/13/13,10:00:00+04", "26/12/13 10:00:00+04",
                            "26/12/13,24:00:00+04", "26/12/13,10:00:00*04",
                            "2026/12/13,10:00:00+04", "26/12/00,10:00:00+04"}) {
        EXPECT_FALSE(valid_timestamp(bad)) << bad;
    }
}

TEST(Charset, GsmAlphabetRoundTrip) {
    // The text mixes basic-table characters with ones that need the escape, such as ^{}\[~]|€ and
    // form feed, so both tables are round-tripped.
    const std::u32string text = U"@£$¥èéΔ_ÆæßÉ !#¤¡ÄÖÑÜ§¿äöñüà^{}\\[~]|€\f";
    const auto septets = gsm7_encode(text);
    ASSERT_TRUE(septets);
    EXPECT_EQ(gsm7_decode(*septets), text);
    EXPECT_FALSE(gsm7_encode(U"ж"));
    // € encodes as the escape 0x1B followed by 0x65.
    EXPECT_EQ(*gsm7_encode(U"€"), "\x1b\x65");
}

TEST(Charset, SeptetPackingRoundTripsAtEveryFill) {
    const std::string septets = "\x7f\x01hello world\x1b\x65";
    // Fill runs from 0 to 6 bits, every offset septets can start at after a header, and unpacking
    // is given the same fill and septet count.
    for (int fill = 0; fill < 7; ++fill) {
        SCOPED_TRACE(fill);
        EXPECT_EQ(unpack_septets(pack_septets(septets, fill), septets.size(), fill), septets);
    }
}

TEST(Charset, Utf8) {
    EXPECT_EQ(utf8_decode("aĆ€😀"), U"aĆ€😀");
    EXPECT_EQ(utf8_encode(U"aĆ€😀"), "aĆ€😀");
    // Each undecodable byte becomes one U+FFFD, so the cut-short two-byte tail and the overlong
    // pair each give two.
    EXPECT_EQ(utf8_decode("a\xff"
                          "b"),
              U"a\uFFFDb");                                 // stray byte
    EXPECT_EQ(utf8_decode("a\xe2\x82"), U"a\uFFFD\uFFFD");  // cut short
    EXPECT_EQ(utf8_decode("\xc0\xaf"), U"\uFFFD\uFFFD");    // overlong
}

TEST(Charset, Ucs2SurrogatePairs) {
    // U+1F600 lies beyond the 16-bit range and goes out as the surrogate pair D83D DE00; decoding
    // must join the pair back into one character.
    EXPECT_EQ(to_hex(ucs2_encode(U"a😀")), "0061D83DDE00");
    EXPECT_EQ(ucs2_decode(*from_hex("0061D83DDE00")), U"a😀");
}

TEST(Charset, Hex) {
    EXPECT_EQ(to_hex("\x01\xab"), "01AB");
    // from_hex accepts lowercase digits, while to_hex writes uppercase.
    EXPECT_EQ(from_hex("01ab"), std::string("\x01\xab"));
    // An odd digit count and a non-hex digit are both refused with an empty result.
    EXPECT_FALSE(from_hex("0"));
    EXPECT_FALSE(from_hex("0g"));
}

}  // namespace
}  // namespace modem_sim
