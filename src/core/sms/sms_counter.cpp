/*
 * Builds the counter text from splitSms: the units typed, over the capacity of the parts used
 * (capped at smsMaxParts), then the part count and a Unicode mark.
 */
#include "sms/sms_counter.h"

#include "sms/sms_parts.h"

Text smsCounter(const Text& body) {
    const SmsParts parts = splitSms(body);
    const std::size_t count = parts.parts.size();
    const bool tooLong = count > smsMaxParts;
    Text text =
        decimal(static_cast<long long>(parts.units)) + u" / " +
        decimal(static_cast<long long>(smsCapacity(parts.coding, tooLong ? smsMaxParts : count)));
    // More than ten parts can still hold no more units than ten parts would, because two-unit
    // characters are never split; this case names the part count.
    if (tooLong && parts.units <= smsCapacity(parts.coding, smsMaxParts))
        text += u", " + decimal(static_cast<long long>(count)) + u" SMS, too long";  // emoji
    else if (tooLong)
        text += u", too long";
    else if (count > 1)
        text += u", " + decimal(static_cast<long long>(count)) + u" SMS";
    if (parts.coding == SmsCoding::Ucs2) text += u" (Unicode)";
    return text;
}
