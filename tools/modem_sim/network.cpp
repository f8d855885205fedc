/*
 * Maps registration states to the words used by the options, the control channel and the trace,
 * and back again, through one table that both directions scan; it also turns an SMS status report
 * code into words plus its hex value.
 */
#include "network.h"

#include <array>
#include <cstdio>
#include <utility>

namespace modem_sim {

namespace {

constexpr std::array<std::pair<Registration, std::string_view>, 6> kNames = {{
    {Registration::kNone, "none"},
    {Registration::kHome, "home"},
    {Registration::kSearching, "searching"},
    {Registration::kDenied, "denied"},
    {Registration::kUnknown, "unknown"},
    {Registration::kRoaming, "roaming"},
}};

}  // namespace

std::string_view registration_name(Registration registration) {
    for (const auto& [value, name] : kNames) {
        if (value == registration) return name;
    }
    // A value missing from the table, such as an out-of-range cast, reads as "?".
    return "?";
}

std::optional<Registration> registration_from_name(std::string_view name) {
    for (const auto& [value, known] : kNames) {
        if (known == name) return value;
    }
    return std::nullopt;
}

std::string status_words(int status) {
    if (status == kStatusDelivered) return "delivered";
    // 0x00-0x1F: delivered; 0x20-0x3F: the centre still tries; from 0x40: it gave up.
    const char* words = status < 0x20 ? "delivered" : status < 0x40 ? "trying" : "failed";
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%02x", status);
    return std::string(words) + " (" + hex + ")";
}

}  // namespace modem_sim
