/*
 * Turns one control-channel line into a ControlCommand, or into an error message that quotes the
 * line. The line is trimmed, its first word picks the command, and the rest is checked by small
 * parsers for milliseconds, whole numbers, network states and report outcomes, while deliveries go
 * to parse_delivery. Each command returns as soon as its word matches, and a failed check returns
 * no command, with a message naming the accepted forms.
 */
#include "control_command.h"

#include <charconv>

namespace modem_sim {

namespace {

// A CR counts as a space, so the CR of a CR LF line is trimmed away.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// Splits off the first word; `rest` keeps what follows, without the spaces between.
std::string_view first_word(std::string_view text, std::string_view& rest) {
    // With no space in the text, the whole text is the word and rest is empty.
    std::size_t end = 0;
    while (end < text.size() && !is_space(text[end])) ++end;
    rest = trim(text.substr(end));
    return text.substr(0, end);
}

// The whole text must be decimal digits from 0 to kMaxControlMs: "+5" and "5s" fail to parse, and
// "-5" parses but is refused as negative.
std::optional<Modem::Millis> milliseconds(std::string_view text) {
    int ms = -1;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (err != std::errc() || end != text.data() + text.size() || ms < 0 || ms > kMaxControlMs) {
        return std::nullopt;
    }
    return Modem::Millis(ms);
}

// A number from low to high, the whole text: decimal, or hex after "0x" where hex is allowed.
std::optional<int> whole_number(std::string_view text, int low, int high, bool hex = false) {
    // Hex needs a lowercase "0x": with hex allowed, "0x1F" gives 31, while without it "0x1F" fails
    // because the 'x' is left over after the 0.
    int n = -1;
    int base = 10;
    if (hex && text.starts_with("0x")) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), n, base);
    if (text.empty() || err != std::errc() || end != text.data() + text.size() || n < low ||
        n > high) {
        return std::nullopt;
    }
    return n;
}

// "delivered", "failed", "expired", "none" or a TP-ST from 0 to 255: the last status a
// network reports; nothing for "none".
std::optional<std::vector<int>> final_report(std::string_view word) {
    // A known word maps to its fixed status; otherwise a number such as 64 or 0x40 is taken as the
    // raw status.
    if (word == "delivered") return std::vector<int>{kStatusDelivered};
    if (word == "failed") return std::vector<int>{kStatusFailed};
    if (word == "expired") return std::vector<int>{kStatusExpired};
    if (word == "none") return std::vector<int>{};
    if (const auto status = whole_number(word, 0, 255, true)) return std::vector<int>{*status};
    return std::nullopt;
}

// "network lost" and "network back" change the signal with the registration.
std::optional<NetworkChange> network_change(std::string_view word) {
    // "lost" sets searching and the unknown signal; "back" sets home and signal_back in place of a
    // signal value; any other registration name changes only the registration.
    NetworkChange change;
    if (word == "lost") {
        change.registration = Registration::kSearching;
        change.signal = kUnknownSignal;
    } else if (word == "back") {
        change.registration = Registration::kHome;
        change.signal_back = true;
    } else if (const auto registration = registration_from_name(word)) {
        change.registration = *registration;
    } else {
        return std::nullopt;
    }
    return change;
}

}  // namespace

ParsedControl parse_control(std::string_view line) {
    // Trimming first means a line of spaces alone also gives neither a command nor an error.
    line = trim(line);
    if (line.empty()) return {};
    std::string_view rest;
    const std::string_view word = first_word(line, rest);
    // Appended to every error, so the user sees the line that was refused.
    const std::string quoted = ": " + std::string(line);
    ControlCommand cmd;
    if (word == "restart") {
        cmd.kind = ControlCommand::Kind::kRestart;
        // rest must match exactly; with nothing after the word, the form stays kSim800.
        if (rest == "quectel") {
            cmd.form = Modem::RestartForm::kQuectel;
        } else if (rest == "quiet") {
            cmd.form = Modem::RestartForm::kQuiet;
        } else if (!rest.empty()) {
            return {std::nullopt, "restart takes quectel, quiet or nothing" + quoted};
        }
        return {cmd, {}};
    }
    if (word == "unplug" || word == "not-ready") {
        cmd.kind =
            word == "unplug" ? ControlCommand::Kind::kUnplug : ControlCommand::Kind::kNotReady;
        // An empty or non-numeric length is refused rather than given a default.
        const auto length = milliseconds(rest);
        if (!length) {
            return {std::nullopt, std::string(word) + " takes milliseconds from 0 to " +
                                      std::to_string(kMaxControlMs) + quoted};
        }
        cmd.length = *length;
        return {cmd, {}};
    }
    if (word == "say") {
        if (rest.empty()) return {std::nullopt, "say needs a text" + quoted};
        cmd.kind = ControlCommand::Kind::kSay;
        // The text is kept as written after the spaces that follow the first word, inner spaces
        // included.
        cmd.text = rest;
        return {cmd, {}};
    }
    if (word == "deliver") {
        auto parsed = parse_delivery(rest);
        if (!parsed.delivery) return {std::nullopt, parsed.error + quoted};
        cmd.kind = ControlCommand::Kind::kDeliver;
        cmd.delivery = std::move(*parsed.delivery);
        return {cmd, {}};
    }
    if (word == "release") {
        if (!rest.empty()) return {std::nullopt, "release takes nothing" + quoted};
        cmd.kind = ControlCommand::Kind::kRelease;
        return {cmd, {}};
    }
    if (word == "signal") {
        const auto rssi = whole_number(rest, 0, kUnknownSignal);
        if (!rssi || !valid_signal(*rssi)) {
            return {std::nullopt, "signal takes 0 to 31, or 99 for none" + quoted};
        }
        // signal, network and operator all give kNetwork; each sets only its own field of the
        // NetworkChange.
        cmd.kind = ControlCommand::Kind::kNetwork;
        cmd.network.signal = *rssi;
        return {cmd, {}};
    }
    if (word == "network") {
        const auto change = network_change(rest);
        if (!change) {
            return {std::nullopt,
                    "network takes home, roaming, searching, denied, unknown, none, lost or "
                    "back" +
                        quoted};
        }
        cmd.kind = ControlCommand::Kind::kNetwork;
        cmd.network = *change;
        return {cmd, {}};
    }
    if (word == "operator") {
        std::string_view name = rest;
        // One pair of surrounding quotes is removed, so "\"Net One\"" and "Net One" give the same
        // name; a quote left inside, or an empty name, is refused.
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
            name = name.substr(1, name.size() - 2);
        }
        if (name.empty() || name.find('"') != std::string_view::npos) {
            return {std::nullopt, "operator needs a name, without quotes in it" + quoted};
        }
        cmd.kind = ControlCommand::Kind::kNetwork;
        cmd.network.operator_name = std::string(name);
        return {cmd, {}};
    }
    if (word == "sim") {
        // Only the exact word puk is accepted.
        if (rest != "puk") return {std::nullopt, "sim takes puk" + quoted};
        cmd.kind = ControlCommand::Kind::kSimPuk;
        return {cmd, {}};
    }
    if (word == "report") {
        std::string_view outcome;
        // One word, or trying followed by one outcome: "report trying failed" gives trying then
        // failed, "report trying" gives trying then delivered, "report trying none" gives trying
        // alone, and two words without trying fail.
        const std::string_view first = first_word(rest, outcome);
        std::optional<std::vector<int>> statuses;
        if (first == "trying") {
            // Still trying first, then the outcome (delivered unless named).
            statuses = final_report(outcome.empty() ? "delivered" : outcome);
            if (statuses) statuses->insert(statuses->begin(), kStatusTrying);
        } else if (outcome.empty()) {
            statuses = final_report(first);
        }
        if (!statuses) {
            return {std::nullopt,
                    "report takes delivered, failed, expired, none or a status from 0 to 255, "
                    "after trying or alone" +
                        quoted};
        }
        cmd.kind = ControlCommand::Kind::kReport;
        cmd.reports = std::move(*statuses);
        return {cmd, {}};
    }
    // Words are compared case-sensitively, so "RESTART" is unknown.
    return {std::nullopt, "unknown command" + quoted};
}

}  // namespace modem_sim
