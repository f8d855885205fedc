#include "inbox_file.h"

#include <optional>
#include <string>

#include "message_store.h"
#include "pdu.h"

namespace modem_sim {

namespace {

// Splits `"a","b",...` into its fields; empty on a syntax error.
std::optional<std::vector<std::string>> split_quoted(std::string_view line, std::string& error) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (true) {
        if (i >= line.size() || line[i] != '"') {
            error = "expected a quoted field";
            return std::nullopt;
        }
        std::string field;
        ++i;
        while (i < line.size() && line[i] != '"') {
            if (line[i] == '\\' && i + 1 < line.size()) {
                const char next = line[++i];
                if (next == 'n') {
                    field += '\n';
                } else if (next == '"' || next == '\\') {
                    field += next;
                } else {
                    error = std::string("unknown escape \\") + next;
                    return std::nullopt;
                }
            } else {
                field += line[i];
            }
            ++i;
        }
        if (i >= line.size()) {
            error = "missing closing quote";
            return std::nullopt;
        }
        fields.push_back(std::move(field));
        ++i;
        if (i == line.size()) return fields;
        if (line[i] != ',') {
            error = "expected a comma between fields";
            return std::nullopt;
        }
        ++i;
    }
}

StoredMessage parse_message(std::string_view line) {
    std::string error;
    const auto fields = split_quoted(line, error);
    if (!fields) throw InboxError(error);
    if (fields->size() != 2 && fields->size() != 3) {
        throw InboxError("expected \"number\",\"text\" or \"number\",\"timestamp\",\"text\"");
    }
    StoredMessage message;
    message.number = fields->front();
    message.text = fields->back();
    message.timestamp = fields->size() == 3 ? (*fields)[1] : kDefaultTimestamp;
    if (message.number.empty()) throw InboxError("empty sender");
    if (!valid_timestamp(message.timestamp)) {
        throw InboxError("timestamp is not yy/MM/dd,hh:mm:ss+zz");
    }
    if (!fits_single_sms(message.text)) throw InboxError("text does not fit one SMS");
    return message;
}

}  // namespace

std::vector<StoredMessage> read_inbox(std::istream& in) {
    std::vector<StoredMessage> messages;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const auto end = line.find_last_not_of(" \t");
        try {
            messages.push_back(
                parse_message(std::string_view(line).substr(start, end - start + 1)));
        } catch (const InboxError& e) {
            throw InboxError("line " + std::to_string(number) + ": " + e.what());
        }
        if (messages.size() > static_cast<std::size_t>(MessageStore::kCapacity)) {
            throw InboxError("line " + std::to_string(number) + ": more than " +
                             std::to_string(MessageStore::kCapacity) + " messages");
        }
    }
    return messages;
}

}  // namespace modem_sim
