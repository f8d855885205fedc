// The count shown beside the message box as the user types, in the coding the message
// will go out in: "42 / 160", "200 / 306, 2 SMS", "12 / 70 (Unicode)",
// "75 / 134, 2 SMS (Unicode)", and past the most parts a message may take
// "1600 / 1530, too long".
#pragma once

#include "base/text.h"

// Septets (GSM 7-bit, an escaped character counting two) or characters (UCS2) typed,
// against what the SMS it takes hold.
Text smsCounter(const Text& body);
