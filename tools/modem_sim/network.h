#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The mobile network as the module sees it: its registration, the signal, the operator, and
// what the network says about a message sent with a status report requested.
namespace modem_sim {

// <stat> of AT+CREG and AT+CEREG (TS 27.007).
enum class Registration {
    kNone = 0,       // not registered, not searching
    kHome = 1,       // registered on the home network
    kSearching = 2,  // not registered, searching
    kDenied = 3,     // registration denied
    kUnknown = 4,
    kRoaming = 5,  // registered, roaming
};

// "home", "roaming", "searching", "denied", "unknown", "none": the words the options, the
// control channel and the trace use.
std::string_view registration_name(Registration registration);
std::optional<Registration> registration_from_name(std::string_view name);

inline bool is_registered(Registration registration) {
    return registration == Registration::kHome || registration == Registration::kRoaming;
}

// The signal level of AT+CSQ: 0 to 31, or 99 for not known.
inline bool valid_signal(int rssi) {
    return (rssi >= 0 && rssi <= 31) || rssi == 99;
}
inline constexpr int kUnknownSignal = 99;

// A change the control channel makes: each part given changes, the rest stays.
struct NetworkChange {
    std::optional<Registration> registration;
    std::optional<int> signal;
    bool signal_back = false;  // the signal comes back to what it was before it was lost
    std::optional<std::string> operator_name;
};

// TP-ST of an SMS-STATUS-REPORT (TS 23.040): what became of a message sent.
inline constexpr int kStatusDelivered = 0x00;
inline constexpr int kStatusTrying = 0x20;   // congestion, still trying
inline constexpr int kStatusFailed = 0x41;   // incompatible destination, given up
inline constexpr int kStatusExpired = 0x46;  // validity period expired, given up

// "delivered", "trying (0x20)", "failed (0x41)": a status for the trace.
std::string status_words(int status);

}  // namespace modem_sim
