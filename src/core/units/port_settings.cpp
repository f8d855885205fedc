/*
 * Parses the four comma-separated fields of a port settings text and throws CommError with
 * invalidValue for any field out of shape.
 */
#include "units/port_settings.h"

#include <vector>

#include "base/serial_port.h"

namespace {

[[noreturn]] void refuse() {
    throw CommError(comm_error::invalidValue);
}

std::vector<Text> splitCommas(const Text& text) {
    std::vector<Text> parts(1);
    for (char16_t c : text) {
        if (c == u',')
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

// A whole number from 1 to max, plain digits only.
int positive(const Text& field, int max) {
    // More than nine digits are refused before the loop, so the sum always fits.
    if (field.empty() || field.size() > 9) refuse();
    long long n = 0;
    for (char16_t c : field) {
        if (c < u'0' || c > u'9') refuse();
        n = n * 10 + (c - u'0');
    }
    if (n < 1 || n > max) refuse();
    return static_cast<int>(n);
}

}  // namespace

PortSettings parsePortSettings(const Text& text) {
    const std::vector<Text> parts = splitCommas(text);
    // Empty fields survive the split: "9600,,8,1" has four parts and fails on parity, and
    // "9600,N,8" fails here.
    if (parts.size() != 4) refuse();
    PortSettings s;
    s.baud = positive(parts[0], 4'000'000);
    if (parts[1].size() != 1) refuse();
    // Lower-case letters are upper-cased by subtracting 32, so 'e' reads as 'E'.
    const char16_t p = parts[1][0] >= u'a' && parts[1][0] <= u'z' ? parts[1][0] - 32 : parts[1][0];
    if (p != u'N' && p != u'E' && p != u'O' && p != u'M' && p != u'S') refuse();
    s.parity = static_cast<char>(p);
    s.dataBits = positive(parts[2], 8);
    if (s.dataBits < 5) refuse();
    // Stop bits must match exactly; "1.5" is stored as 15.
    if (parts[3] == u"1")
        s.stopBits = 1;
    else if (parts[3] == u"2")
        s.stopBits = 2;
    else if (parts[3] == u"1.5")
        s.stopBits = 15;
    else
        refuse();
    return s;
}
