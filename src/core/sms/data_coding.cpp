/*
 * Maps the data coding scheme octet to and from the three codings the program handles, and names
 * each coding for the log.
 */
#include "sms/data_coding.h"

SmsCoding codingOfDcs(std::uint8_t dcs) {
    if (dcs < 0x80) {
        // In the general groups, bit 5 marks compressed text, and bits 3-2 pick the alphabet: 0x08
        // gives Ucs2, and the reserved 0x0C gives Gsm7.
        if (dcs & 0x20) return SmsCoding::EightBit;  // compressed
        switch ((dcs >> 2) & 0x03) {
            case 1:
                return SmsCoding::EightBit;
            case 2:
                return SmsCoding::Ucs2;
            default:
                return SmsCoding::Gsm7;
        }
    }
    // The 0xE0-0xEF group is UCS2. In 0xF0-0xFF, bit 2 chooses 8-bit data over GSM 7-bit.
    if ((dcs & 0xF0) == 0xE0) return SmsCoding::Ucs2;
    if ((dcs & 0xF0) == 0xF0 && (dcs & 0x04)) return SmsCoding::EightBit;
    return SmsCoding::Gsm7;
}

std::uint8_t dcsOf(SmsCoding coding) {
    switch (coding) {
        case SmsCoding::EightBit:
            return 0x04;
        case SmsCoding::Ucs2:
            return 0x08;
        case SmsCoding::Gsm7:
            break;
    }
    return 0x00;
}

Text codingName(SmsCoding coding) {
    switch (coding) {
        case SmsCoding::EightBit:
            return u"8-bit data";
        case SmsCoding::Ucs2:
            return u"Unicode";
        case SmsCoding::Gsm7:
            break;
    }
    return u"GSM 7-bit";
}
