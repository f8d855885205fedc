/*
 * Splits the body of an AT command line into commands. It first drops spaces outside quotes, then
 * takes extended commands that start with '+' and run to the next unquoted ';', and basic ones (a
 * letter or an '&' letter with digits, or an S-register read or set) that end where their digits
 * end. A single unparseable piece rejects the whole line. split_args cuts argument text at
 * unquoted commas, and int_arg checks one piece as a bounded decimal.
 */
#include "command_line.h"

#include <cctype>

namespace modem_sim {

namespace {

bool is_digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c));
}
bool is_alpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c));
}
char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// The line without spaces outside quotes; empty on an unclosed quote.
std::optional<std::string> drop_spaces(std::string_view line) {
    std::string out;
    bool quoted = false;
    for (char c : line) {
        // Quotes are kept so that split_args can still tell quoted pieces apart.
        if (c == '"') quoted = !quoted;
        if (c == ' ' && !quoted) continue;
        out += c;
    }
    if (quoted) return std::nullopt;
    return out;
}

std::string take_digits(std::string_view text, std::size_t& pos) {
    std::string out;
    while (pos < text.size() && is_digit(text[pos])) out += text[pos++];
    return out;
}

// Reads "+NAME", "+NAME?", "+NAME=?" or "+NAME=args" up to a ';' outside quotes.
std::optional<Command> extended(std::string_view text, std::size_t& pos) {
    Command cmd;
    cmd.name = "+";
    ++pos;
    // The name is upper-cased, so "+cmgs" becomes "+CMGS"; a bare '+' is rejected.
    while (pos < text.size() && (is_alpha(text[pos]) || is_digit(text[pos]))) {
        cmd.name += upper(text[pos++]);
    }
    if (cmd.name.size() == 1) return std::nullopt;
    std::size_t end = pos;
    bool quoted = false;
    while (end < text.size() && (quoted || text[end] != ';')) {
        if (text[end] == '"') quoted = !quoted;
        ++end;
    }
    const std::string_view rest = text.substr(pos, end - pos);
    // Steps past the ';' so the next command starts after it.
    pos = end < text.size() ? end + 1 : end;
    if (rest.empty()) {
        cmd.form = CommandForm::kAction;
    } else if (rest == "?") {
        cmd.form = CommandForm::kRead;
    } else if (rest == "=?") {
        cmd.form = CommandForm::kTest;
    } else if (rest.front() == '=') {
        cmd.form = CommandForm::kSet;
        cmd.args = std::string(rest.substr(1));
    } else {
        return std::nullopt;
    }
    return cmd;
}

// Reads "E1", "Z", "&F0", "S7=60", "S0?".
std::optional<Command> basic(std::string_view text, std::size_t& pos) {
    Command cmd;
    // The '&' stays in the name: "&f0" gives the name "&F" with args "0".
    if (text[pos] == '&') {
        cmd.name = "&";
        ++pos;
        if (pos >= text.size() || !is_alpha(text[pos])) return std::nullopt;
    }
    if (!is_alpha(text[pos])) return std::nullopt;
    cmd.name += upper(text[pos++]);
    // "S7=60" gives the name "S7", the set form and args "60"; "S7" alone fails.
    if (cmd.name == "S") {
        const std::string reg = take_digits(text, pos);
        if (reg.empty()) return std::nullopt;
        cmd.name += reg;
        if (pos < text.size() && text[pos] == '?') {
            cmd.form = CommandForm::kRead;
            ++pos;
        } else if (pos < text.size() && text[pos] == '=') {
            ++pos;
            cmd.form = CommandForm::kSet;
            cmd.args = take_digits(text, pos);
        } else {
            return std::nullopt;
        }
        return cmd;
    }
    // Any digits that follow, possibly none, become args, and cmd.form keeps Command's default.
    cmd.args = take_digits(text, pos);
    return cmd;
}

}  // namespace

std::optional<std::vector<Command>> split_commands(std::string_view line) {
    const auto text = drop_spaces(line);
    if (!text) return std::nullopt;
    std::vector<Command> commands;
    std::size_t pos = 0;
    while (pos < text->size()) {
        const char c = (*text)[pos];
        if (c == ';') {  // a ';' after a basic command is allowed and means nothing
            ++pos;
            continue;
        }
        auto cmd = c == '+' ? extended(*text, pos) : basic(*text, pos);
        if (!cmd) return std::nullopt;
        commands.push_back(std::move(*cmd));
    }
    return commands;
}

std::optional<std::vector<Arg>> split_args(std::string_view args) {
    // Starts with one empty piece, so `1,"a,b"` gives "1" and a quoted "a,b".
    std::vector<Arg> out(1);
    bool quoted = false;
    for (char c : args) {
        if (c == '"') {
            quoted = !quoted;
            out.back().quoted = true;
        } else if (c == ',' && !quoted) {
            out.emplace_back();
        } else {
            out.back().text += c;
        }
    }
    if (quoted) return std::nullopt;
    // Empty text means no arguments, but `""` stays one empty quoted argument.
    if (out.size() == 1 && out[0].text.empty() && !out[0].quoted) out.clear();
    return out;
}

std::optional<int> int_arg(const Arg& arg, int low, int high) {
    // A limit of nine digits keeps value*10 within int.
    if (arg.quoted || arg.text.empty() || arg.text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : arg.text) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace modem_sim
