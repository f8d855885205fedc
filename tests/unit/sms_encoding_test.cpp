// A message on its way out in PDU mode: the GSM alphabet, septets packed after a part
// header, the coding and the cut into parts, the count beside the message box, and the
// SMS-SUBMIT PDUs, checked against published PDUs and against what gammu writes for the
// same texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sms/gsm_alphabet.h"
#include "sms/octets.h"
#include "sms/septet_packing.h"
#include "sms/sms_counter.h"
#include "sms/sms_parts.h"
#include "sms/submit_pdu.h"

namespace {

Text repeat(const Text& piece, std::size_t times) {
    Text out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::string hexOf(const Octets& octets) {
    return utf8(hexText(octets));
}

// Every character of the default alphabet and the extension table, by the septets it
// takes (TS 23.038 6.2.1), in code order.
TEST(GsmAlphabet, EveryCharacterHasItsCode) {
    const Text defaultAlphabet =
        u"@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞ\x1bÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
        u"¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà";
    ASSERT_EQ(defaultAlphabet.size(), 128u);
    for (std::uint8_t code = 0; code < 128; ++code) {
        if (code == gsmEscape) continue;
        const Text one(1, defaultAlphabet[code]);
        EXPECT_EQ(gsmSeptets(one), Octets{code}) << utf8(one);
        EXPECT_EQ(gsmText({code}), one) << int(code);
    }
    const std::vector<std::pair<char16_t, std::uint8_t>> extension = {
        {u'\f', 0x0A}, {u'^', 0x14}, {u'{', 0x28}, {u'}', 0x29}, {u'\\', 0x2F},
        {u'[', 0x3C},  {u'~', 0x3D}, {u']', 0x3E}, {u'|', 0x40}, {u'€', 0x65}};
    for (const auto& [c, code] : extension) {
        EXPECT_EQ(gsmSeptets(Text(1, c)), (Octets{gsmEscape, code})) << utf8(Text(1, c));
        EXPECT_EQ(gsmSeptetsOf(c), 2u);
        EXPECT_EQ(gsmText({gsmEscape, code}), Text(1, c));
    }
}

TEST(GsmAlphabet, WhatItHasNot) {
    // Letters that look like ones it has, and the escape itself, are not in it.
    for (const Text text : {u"č", u"ć", u"š", u"ž", u"đ", u"З", u"ç", u"`", u"\x1b", u"\t",
                            u"\u00A0", u"😀", u"ab€cdč"}) {
        EXPECT_FALSE(gsmEncodable(text)) << utf8(text);
        EXPECT_EQ(gsmSeptets(text), std::nullopt) << utf8(text);
    }
    EXPECT_TRUE(gsmEncodable(u"Grüße, 5€ {x} @ home\r\n"));
    EXPECT_TRUE(gsmEncodable(u""));
    EXPECT_EQ(gsmSeptetCount(u"Cost 5€ [x]"), 14u);
}

TEST(GsmAlphabet, OddEscapesReadAsPhonesShowThem) {
    EXPECT_EQ(gsmText({gsmEscape, 0x41}), u"A");              // no such extension: the default 'A'
    EXPECT_EQ(gsmText({0x41, gsmEscape}), u"A ");             // an escape at the end
    EXPECT_EQ(gsmText({gsmEscape, gsmEscape, 0x41}), u" A");  // the escape to another table
    EXPECT_EQ(gsmText({0xC1}), u"A");                         // the unused high bit
}

TEST(SeptetPacking, PublishedExamples) {
    // "hellohello", the example every PDU tutorial uses.
    EXPECT_EQ(hexOf(packSeptets(*gsmSeptets(u"hellohello"))), "E8329BFD4697D9EC37");
    // After a six-octet part header the text starts one fill bit in (gammu's first part of
    // 'a'*152, recorded below).
    EXPECT_EQ(fillBits(6), 1u);
    EXPECT_EQ(headerSeptets(6), 7u);
    EXPECT_EQ(hexOf(packSeptets(*gsmSeptets(u"aaaaaaaa"), 6)), "C2E170381C0E8701");
    // Header lengths and their fill bits: 7 octets need none, 5 need 2.
    EXPECT_EQ(fillBits(0), 0u);
    EXPECT_EQ(fillBits(7), 0u);
    EXPECT_EQ(fillBits(5), 2u);
    EXPECT_EQ(headerSeptets(5), 6u);
}

TEST(SeptetPacking, EveryLengthAndFillComesBack) {
    Octets septets;
    for (std::uint8_t i = 0; i < 20; ++i)
        septets.push_back(static_cast<std::uint8_t>(i * 37 % 128));
    for (std::size_t count = 0; count <= septets.size(); ++count) {
        const Octets text(septets.begin(), septets.begin() + count);
        for (std::size_t udh = 0; udh <= 8; ++udh) {
            const Octets packed = packSeptets(text, udh);
            EXPECT_EQ(packed.size(), (fillBits(udh) + count * 7 + 7) / 8) << count << "/" << udh;
            EXPECT_EQ(unpackSeptets(packed, count, udh), text) << count << "/" << udh;
        }
    }
    // Asked for more septets than the octets hold: only those they hold.
    EXPECT_EQ(unpackSeptets({0xE8, 0x32}, 5).size(), 2u);
}

// Where the body is cut, in which coding: the sizes of the parts in septets or characters.
TEST(SmsParts, CutsAtTheLimits) {
    struct Case {
        const char* what;
        Text body;
        SmsCoding coding;
        std::vector<std::size_t> parts;
    };
    const Text cyr = u"Ж";
    const Case cases[] = {
        {"empty", u"", SmsCoding::Gsm7, {0}},
        {"160 GSM", repeat(u"a", 160), SmsCoding::Gsm7, {160}},
        {"161 GSM", repeat(u"a", 161), SmsCoding::Gsm7, {153, 8}},
        {"153x2", repeat(u"a", 306), SmsCoding::Gsm7, {153, 153}},
        {"153x2+1", repeat(u"a", 307), SmsCoding::Gsm7, {153, 153, 1}},
        {"escaped, septets 159-160", repeat(u"a", 158) + u"€", SmsCoding::Gsm7, {160}},
        {"escaped, septets 160-161", repeat(u"a", 159) + u"€", SmsCoding::Gsm7, {153, 8}},
        {"escaped across 153",
         repeat(u"a", 152) + u"€" + repeat(u"b", 10),
         SmsCoding::Gsm7,
         {152, 12}},
        {"escaped ends at 153",
         repeat(u"a", 151) + u"€" + repeat(u"b", 10),
         SmsCoding::Gsm7,
         {153, 10}},
        {"70 UCS2", repeat(cyr, 70), SmsCoding::Ucs2, {70}},
        {"71 UCS2", repeat(cyr, 71), SmsCoding::Ucs2, {67, 4}},
        {"one letter makes UCS2", repeat(u"a", 69) + u"č", SmsCoding::Ucs2, {70}},
        {"a pair kept whole", repeat(cyr, 66) + u"😀" + repeat(cyr, 5), SmsCoding::Ucs2, {66, 7}},
    };
    for (const Case& c : cases) {
        const SmsParts split = splitSms(c.body);
        EXPECT_EQ(split.coding, c.coding) << c.what;
        std::vector<std::size_t> sizes;
        Text joined;
        for (const Text& part : split.parts) {
            sizes.push_back(c.coding == SmsCoding::Gsm7 ? gsmSeptetCount(part) : part.size());
            joined += part;
        }
        EXPECT_EQ(sizes, c.parts) << c.what;
        EXPECT_EQ(joined, c.body) << c.what;
    }
}

// At most ten parts, at each edge and in each coding: a message that fits is cut into its
// parts and made into as many PDUs; one that does not is refused, saying why, with no PDU.
TEST(SmsParts, TenAtMost) {
    const Text number = u"\"+381641234567\"";
    const Text gsmLimit = u"SMS not sent: the message is too long, at most 10 SMS (1530 characters)!";
    const Text ucs2Limit =
        u"SMS not sent: the message is too long, at most 10 SMS (670 Unicode characters)!";
    struct Case {
        const char* what;
        Text body;
        std::size_t parts;
        Text why;  // empty: it fits
    };
    const Case cases[] = {
        {"1530 GSM", repeat(u"a", 1530), 10, u""},
        {"1531 GSM", repeat(u"a", 1531), 11, gsmLimit},
        {"670 UCS2", repeat(u"Ж", 670), 10, u""},
        {"671 UCS2", repeat(u"Ж", 671), 11, ucs2Limit},
        // An escaped character counts two and is never cut: 76 of them fill a part.
        {"760 escaped", repeat(u"€", 760), 10, u""},
        {"761 escaped", repeat(u"€", 761), 11,
         u"SMS not sent: the message is too long, at most 10 SMS (1530 characters; with its "
         u"two-septet characters (as €), never split between two SMS, it takes 11 SMS)!"},
        // Emoji count two and are never split: 330 fit; 335 (670 units) do not, and say why.
        {"330 emoji", repeat(u"😀", 330), 10, u""},
        {"335 emoji", repeat(u"😀", 335), 11,
         u"SMS not sent: the message is too long, at most 10 SMS (670 Unicode characters; "
         u"with its emoji, never split between two SMS, it takes 11 SMS)!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(splitSms(c.body).parts.size(), c.parts);
        EXPECT_EQ(whyTooLong(c.body), c.why);
        const SubmitPdus out = submitPdus(number, splitSms(c.body), 0);
        EXPECT_EQ(out.error, c.why);
        EXPECT_EQ(out.pdus.size(), c.why.empty() ? c.parts : 0u);
    }
}

TEST(SmsCounter, CountsInTheCodingTheMessageTakes) {
    const std::pair<Text, std::string> cases[] = {
        {u"", "0 / 160"},
        {repeat(u"a", 42), "42 / 160"},
        {repeat(u"a", 159) + u"€", "161 / 306, 2 SMS"},
        {repeat(u"a", 200), "200 / 306, 2 SMS"},
        {repeat(u"a", 1530), "1530 / 1530, 10 SMS"},
        {repeat(u"a", 1531), "1531 / 1530, too long"},
        {u"Zdravo, čćšžđ", "13 / 70 (Unicode)"},
        {repeat(u"Ж", 75), "75 / 134, 2 SMS (Unicode)"},
        {repeat(u"Ж", 700), "700 / 670, too long (Unicode)"},
        {repeat(u"😀", 335), "670 / 670, 11 SMS, too long (Unicode)"},
    };
    for (const auto& [body, counter] : cases) EXPECT_EQ(utf8(smsCounter(body)), counter);
}

// The fields of an SMS-SUBMIT PDU as hex, so that PDUs made elsewhere, with their own
// service centre, validity period and reference, compare field by field.
struct SubmitFields {
    std::string firstOctet, reference, destination, protocol, coding, validity, userData;
};

SubmitFields fieldsOf(const std::string& hex) {
    std::size_t at = 0;
    auto take = [&](std::size_t octets) {
        const std::string field = hex.substr(at, octets * 2);
        at += octets * 2;
        return field;
    };
    auto number = [](const std::string& field) { return std::stoul(field, nullptr, 16); };
    take(number(take(1)));  // service centre
    SubmitFields f;
    f.firstOctet = take(1);
    f.reference = take(1);
    const std::string digits = take(1);
    f.destination = digits + take(1 + (number(digits) + 1) / 2);
    f.protocol = take(1);
    f.coding = take(1);
    static constexpr std::size_t validityOctets[] = {0, 7, 1, 7};
    f.validity = take(validityOctets[(number(f.firstOctet) >> 3) & 3]);
    f.userData = hex.substr(at);
    return f;
}

SubmitPdus encode(const Text& number, const Text& body, std::uint8_t reference = 0) {
    return submitPdus(number, splitSms(body), reference);
}

// Published PDUs: the whole PDU, our validity period put in where theirs differs.
TEST(SubmitPdu, PublishedExamples) {
    // "hellohello" to +46708251358 (the dreamfabric SMS-SUBMIT example, validity AA there).
    const SubmitPdus hello = encode(u"\"+46708251358\"", u"hellohello");
    ASSERT_EQ(hello.pdus.size(), 1u);
    EXPECT_EQ(utf8(hello.pdus[0].hex), "0011000B916407281553F80000A70AE8329BFD4697D9EC37");
    EXPECT_EQ(hello.pdus[0].tpduLength, 23u);
}

// What gammu wrote for the same texts (gammu sendsms TEXT <number> [-unicode] [-len N]
// -text ..., through modem-sim in PDU mode). gammu names its own service centre, keeps
// messages as long as the network allows (validity FF) and picks its own reference,
// which is handed to ours; every other field must be alike, the user data to the bit.
TEST(SubmitPdu, AsGammuWritesThem) {
    struct Case {
        Text number;
        Text body;
        std::vector<std::string> gammu;
    };
    Text digits400, letters200;
    for (int i = 0; i < 400; ++i) digits400.push_back(static_cast<char16_t>(u'0' + i % 10));
    for (int i = 0; i < 200; ++i) letters200.push_back(static_cast<char16_t>(u'a' + i % 26));
    const Case cases[] = {
        {u"\"+381641234567\"",
         u"hellohello",
         {"079183610400000011000C918361143254760000FF0AE8329BFD4697D9EC37"}},
        {u"\"+381641234567\"",
         u"Cost 5€ [x]",
         {"079183610400000011000C918361143254760000FF0EC3F79C0EAA6DCAA00D0FBFF101"}},
        {u"\"+381641234567\"",
         u"{}\\~^|",
         {"079183610400000011000C918361143254760000FF0C1BD426B5796D7A1BCA0608"}},
        {u"\"+381641234567\"",
         u"čćšžđ",
         {"079183610400000011000C918361143254760008FF0A010D01070161017E0111"}},
        {u"\"+381641234567\"",
         u"Здраво",
         {"079183610400000011000C918361143254760008FF0C04170434044004300432043E"}},
        {u"0641234567", u"hi", {"079183610400000011000A8160143254760000FF02E834"}},
        {u"\"+381641234567\"",
         letters200,
         {"079183610400000051000C918361143254760000FFA0050003C10201C2E231B96C3EA3D3EA35BBED7EC3"
          "E3F239BD6EBFE3F3FAB0784C2E9BCFE8B47ACD6EBBDFF0B87C4EAFDBEFF8BC3E2C1E93CBE6333AAD5EB3"
          "DBEE373C2E9FD3EBF63B3EAF0F8BC7E4B2F98C4EABD7ECB6FB0D8FCBE7F4BAFD8ECFEBC3E231B96C3EA3"
          "D3EA35BBED7EC3E3F239BD6EBFE3F3FAB0784C2E9BCFE8B47ACD6EBBDFF0B87C4EAFDBEF",
          "079183610400000051000C918361143254760000FF36050003C10202F0797D583C2697CD67745ABD66B7"
          "DD6F785C3EA7D7ED777C5E1F168FC965F3199D56AFD96DF71B1E9703"}},
        {u"\"+381641234567\"",
         repeat(u"a", 152) + u"€" + repeat(u"b", 10),
         {"079183610400000051000C918361143254760000FF9F050003D60201C2E170381C0E87C3E170381C0E87"
          "C3E170381C0E87C3E170381C0E87C3E170381C0E87C3E170381C0E87C3E170381C0E87C3E170381C0E87"
          "C3E170381C0E87C3E170381C0E87C3E170381C0E87C3E170381C0E87C3E170381C0E87C3E170381C0E87"
          "C3E170381C0E87C3E170381C0E87C3E170381C0E87C3E170381C0E87C3E170381C0E8701",
          "079183610400000051000C918361143254760000FF13050003D602023665B1582C168BC562B118"}},
        {u"\"+381641234567\"",
         digits400,
         {"079183610400000051000C918361143254760000FFA0050003DB03016031D98C56B3DD7039584C36A3D5"
          "6C375C0E1693CD6835DB0D9783C564335ACD76C3E56031D98C56B3DD7039584C36A3D56C375C0E1693CD"
          "6835DB0D9783C564335ACD76C3E56031D98C56B3DD7039584C36A3D56C375C0E1693CD6835DB0D9783C5"
          "64335ACD76C3E56031D98C56B3DD7039584C36A3D56C375C0E1693CD6835DB0D9783C564",
          "079183610400000051000C918361143254760000FFA0050003DB030266B49AED86CBC162B219AD66BBE1"
          "72B0986C46ABD96EB81C2C269BD16AB61B2E078BC966B49AED86CBC162B219AD66BBE172B0986C46ABD9"
          "6EB81C2C269BD16AB61B2E078BC966B49AED86CBC162B219AD66BBE172B0986C46ABD96EB81C2C269BD1"
          "6AB61B2E078BC966B49AED86CBC162B219AD66BBE172B0986C46ABD96EB81C2C269BD16A",
          "079183610400000051000C918361143254760000FF65050003DB03036C375C0E1693CD6835DB0D9783C5"
          "64335ACD76C3E56031D98C56B3DD7039584C36A3D56C375C0E1693CD6835DB0D9783C564335ACD76C3E5"
          "6031D98C56B3DD7039584C36A3D56C375C0E1693CD6835DB0D9703"}},
        {u"\"+381641234567\"",
         repeat(u"Здраво ", 12),
         {"079183610400000051000C918361143254760008FF8C050003CB020104170434044004300432043E0020"
          "04170434044004300432043E002004170434044004300432043E002004170434044004300432043E0020"
          "04170434044004300432043E002004170434044004300432043E002004170434044004300432043E0020"
          "04170434044004300432043E002004170434044004300432043E00200417043404400430",
          "079183610400000051000C918361143254760008FF28050003CB02020432043E00200417043404400430"
          "0432043E002004170434044004300432043E0020"}},
    };
    for (const Case& c : cases) {
        const SubmitFields first = fieldsOf(c.gammu[0]);
        const bool parts = c.gammu.size() > 1;
        const auto reference =
            parts ? static_cast<std::uint8_t>(std::stoul(first.userData.substr(8, 2), nullptr, 16))
                  : std::uint8_t{0};
        const SubmitPdus ours = encode(c.number, c.body, reference);
        ASSERT_EQ(ours.error, u"") << utf8(c.body);
        ASSERT_EQ(ours.pdus.size(), c.gammu.size()) << utf8(c.body);
        for (std::size_t i = 0; i < c.gammu.size(); ++i) {
            const std::string hex = utf8(ours.pdus[i].hex);
            SCOPED_TRACE(utf8(c.body) + ", part " + std::to_string(i + 1));
            const SubmitFields mine = fieldsOf(hex), theirs = fieldsOf(c.gammu[i]);
            EXPECT_EQ(hex.substr(0, 2), "00");  // no service centre: the modem's own
            EXPECT_EQ(mine.firstOctet, parts ? "51" : "11");
            EXPECT_EQ(mine.firstOctet, theirs.firstOctet);
            EXPECT_EQ(mine.reference, "00");
            EXPECT_EQ(mine.destination, theirs.destination);
            EXPECT_EQ(mine.protocol, theirs.protocol);
            EXPECT_EQ(mine.coding, theirs.coding);
            EXPECT_EQ(mine.validity, "A7");
            EXPECT_EQ(mine.userData, theirs.userData);
            EXPECT_EQ(ours.pdus[i].tpduLength, hex.size() / 2 - 1);
        }
    }
}

// The number as typed in the number box, and the address field it becomes.
TEST(SubmitPdu, TheTypedNumber) {
    const std::pair<Text, std::string> cases[] = {
        {u"\"+381641234567\"", "0C91836114325476"},
        {u"+381641234567", "0C91836114325476"},
        {u"\"+381641234567\",145", "0C91836114325476"},
        {u"\"0641234567\",129", "0A816014325476"},
        {u"\"0641234567\",161", "0AA16014325476"},  // national, as typed
        {u"0641234567,129", "0A816014325476"},
        {u"\"12345\"", "05812143F5"},         // an odd count ends with F
        {u"\"*100#\"", "05811A00FB"},         // a service code
        {u"\"＋３８１６４\"", "05918361F4"},  // full-width digits
    };
    for (const auto& [number, address] : cases) {
        const SubmitPdus out = encode(number, u"hi");
        ASSERT_EQ(out.error, u"") << utf8(number);
        EXPECT_EQ(fieldsOf(utf8(out.pdus[0].hex)).destination, address) << utf8(number);
    }
}

TEST(SubmitPdu, RefusesWhatCannotBeSent) {
    const std::pair<Text, Text> numbers[] = {
        {u"\"\"", u"SMS not sent: the number holds no digits!"},
        {u"\"+\"", u"SMS not sent: the number holds no digits!"},
        {u"\"+381 64\"",
         u"SMS not sent: a number holds only digits, * and #, with + in front "
         u"when international!"},
        {u"\"+38+1\"",
         u"SMS not sent: a number holds only digits, * and #, with + in front "
         u"when international!"},
        {u"\"+381641234567", u"SMS not sent: the number's closing quote is missing!"},
        {u"\"+381\"x", u"SMS not sent: only a type such as ,145 may follow the number!"},
        {u"\"123456789012345678901\"", u"SMS not sent: the number is longer than 20 digits!"},
        {u"\"0641234567\",999",
         u"SMS not sent: the number's type after the comma must be 129 "
         u"or 145!"},
        {u"\"0641234567\",127",
         u"SMS not sent: the number's type after the comma must be 129 "
         u"or 145!"},
        {u"\"0641234567\",208",
         u"SMS not sent: the number's type after the comma must be 129 "
         u"or 145!"},  // alphanumeric: nobody to send to
        {u"\"+381641234567\",129",
         u"SMS not sent: a number with + in front is of type 145, "
         u"not 129!"},
    };
    for (const auto& [number, error] : numbers) {
        const SubmitPdus out = encode(number, u"hi");
        EXPECT_EQ(out.error, error) << utf8(number);
        EXPECT_TRUE(out.pdus.empty()) << utf8(number);
    }
}

// An empty message is one SMS of no characters; a long one names its parts in order.
TEST(SubmitPdu, EmptyAndEveryPartNumbered) {
    const SubmitPdus empty = encode(u"\"+381641234567\"", u"");
    ASSERT_EQ(empty.pdus.size(), 1u);
    EXPECT_EQ(utf8(empty.pdus[0].hex),
              "0011000C9183611432547600"
              "00A700");
    EXPECT_EQ(empty.pdus[0].tpduLength, 14u);

    const SubmitPdus ten = encode(u"\"+381641234567\"", repeat(u"Ж", 670), 0x2A);
    ASSERT_EQ(ten.pdus.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        const SubmitFields f = fieldsOf(utf8(ten.pdus[i].hex));
        EXPECT_EQ(f.userData.substr(0, 14),
                  "8C0500032A0A" + hexOf({static_cast<std::uint8_t>(i + 1)}));
    }
}

}  // namespace
