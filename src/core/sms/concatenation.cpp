/*
 * Writes and reads the concatenation element of a user data header. concatenationHeader builds the
 * 8-bit reference form, and concatenationOf walks every element in the header for either form.
 */
#include "sms/concatenation.h"

Octets concatenationHeader(std::uint8_t reference, std::uint8_t count, std::uint8_t index) {
    return {0x05, 0x00, 0x03, reference, count, index};
}

std::optional<SmsPartInfo> concatenationOf(const Octets& header) {
    if (header.empty()) return std::nullopt;
    // The walk ends at the header's own length or at the octets given, whichever is shorter: 05 00
    // 03 07 02 01 gives an end of 6.
    const std::size_t end = std::min<std::size_t>(header.size(), header[0] + 1u);
    std::optional<SmsPartInfo> found;
    for (std::size_t at = 1; at + 2 <= end;) {
        const std::uint8_t id = header[at], length = header[at + 1];
        const std::size_t data = at + 2;
        if (data + length > end) break;
        SmsPartInfo info;
        if (id == 0x00 && length == 3) {
            info = {header[data], header[data + 1], header[data + 2]};
        } else if (id == 0x08 && length == 4) {
            info = {static_cast<unsigned>(header[data] << 8 | header[data + 1]), header[data + 2],
                    header[data + 3]};
        }
        // An unknown or wrongly sized element leaves info at zero and is skipped. A later valid
        // element replaces an earlier one.
        if (info.count > 0 && info.index > 0 && info.index <= info.count) found = info;
        at = data + length;
    }
    return found;
}
