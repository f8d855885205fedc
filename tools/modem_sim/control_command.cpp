#include "control_command.h"

#include <charconv>

namespace modem_sim {

namespace {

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
    std::size_t end = 0;
    while (end < text.size() && !is_space(text[end])) ++end;
    rest = trim(text.substr(end));
    return text.substr(0, end);
}

std::optional<Modem::Millis> milliseconds(std::string_view text) {
    int ms = -1;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (err != std::errc() || end != text.data() + text.size() || ms < 0 || ms > kMaxControlMs) {
        return std::nullopt;
    }
    return Modem::Millis(ms);
}

}  // namespace

ParsedControl parse_control(std::string_view line) {
    line = trim(line);
    if (line.empty()) return {};
    std::string_view rest;
    const std::string_view word = first_word(line, rest);
    const std::string quoted = ": " + std::string(line);
    ControlCommand cmd;
    if (word == "restart") {
        cmd.kind = ControlCommand::Kind::kRestart;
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
    return {std::nullopt, "unknown command" + quoted};
}

}  // namespace modem_sim
