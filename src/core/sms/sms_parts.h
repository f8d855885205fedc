// A message body cut into SMS. A body every character of which the GSM alphabet holds
// goes out in GSM 7-bit: 160 septets in one SMS, or 153 in each part of a longer one
// (the part header takes seven); any other body goes out in UCS2: 70 characters in one
// SMS, or 67 in each part. A cut never falls inside an escaped character or a surrogate
// pair.
#pragma once

#include <cstddef>
#include <vector>

#include "base/text.h"
#include "sms/data_coding.h"

constexpr std::size_t gsmSingleSeptets = 160;
constexpr std::size_t gsmPartSeptets = 153;
constexpr std::size_t ucs2SingleCharacters = 70;
constexpr std::size_t ucs2PartCharacters = 67;
// The most parts one message may take: 1530 GSM characters or 670 Unicode ones, more
// than anyone types into the message box. Each part is charged as one SMS and waits for
// the network's answer on its own (up to a minute), so a longer message would mostly be
// a paste gone wrong, costly and slow; and phones in use reassemble at least this many.
constexpr std::size_t smsMaxParts = 10;

struct SmsParts {
    SmsCoding coding = SmsCoding::Gsm7;
    std::vector<Text> parts;  // never empty: an empty body is one empty SMS
    std::size_t units = 0;    // the body's septets (GSM 7-bit) or UTF-16 characters (UCS2)
};

// GSM 7-bit when the alphabet or its extension table holds every character, else UCS2.
SmsCoding bodyCoding(const Text& body);
// The body in its coding, cut into the parts it goes out as.
SmsParts splitSms(const Text& body);
// How many septets or characters this many parts hold: 160 or 70 for one, 153 or 67 a
// part for more.
std::size_t smsCapacity(SmsCoding coding, std::size_t parts);
// Why the body is too long to send ("SMS not sent: the message is too long, at most 10
// SMS (1530 characters)!"), or nothing when it fits in smsMaxParts parts.
Text whyTooLong(const Text& body);
Text whyTooLong(const SmsParts& parts);
