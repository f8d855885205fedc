// What is checked before a message goes out: text that would end the send command and
// start another, or that would end the body early, never reaches the modem.
#pragma once

#include "base/text.h"

// The number as the modem takes it: full-width digits and plus become ASCII.
Text typedNumber(const Text& typed);
// Why the number and body cannot be sent as they are, or nothing when they can.
Text whyNotSent(const Text& number, const Text& body);
