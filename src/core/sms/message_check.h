// What is checked before a message goes out: text that would end the send command and
// start another, or that would end the body early, never reaches the modem.
#pragma once

#include "base/text.h"
#include "sms/sms_parts.h"

// Plain ASCII text that fits one SMS and reads the same in the modem's IRA and GSM
// alphabets: it goes out in text mode exactly as typed, as the board's users have always
// sent it, without asking the modem anything. Anything else goes out as the modem's
// character set lets it arrive intact.
bool plainSms(const Text& body, const SmsParts& parts);
// Why the number and body (in its parts, splitSms) cannot be sent as they are, or nothing
// when they can.
Text whyNotSent(const Text& number, const Text& body, const SmsParts& parts);
