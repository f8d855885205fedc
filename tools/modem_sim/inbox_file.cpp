/*
 * Builds the messages a modem holds at start from a text file with one message per line.
 * read_inbox skips blank and # lines, trims each remaining line and hands it to
 * message_from_fields, which uses split_quoted to cut it into fields and checks them.
 * message_parts then cuts any text too long for one SMS into parts sharing one concatenation
 * reference. read_inbox keeps that reference running from 1 and counts slots against the capacity.
 * Every problem is an InboxError, which read_inbox throws again with the line number in front.
 */
#include "inbox_file.h"

#include <cctype>
#include <optional>
#include <string>

#include "charset.h"
#include "concatenation.h"
#include "message_store.h"
#include "pdu.h"

namespace modem_sim {

namespace {

// Splits `"a","b",...` into its fields; empty on a syntax error.
std::optional<std::vector<std::string>> split_quoted(std::string_view line, std::string& error) {
    // One index walks the line. Each round needs an opening quote, copies bytes up to the closing
    // quote while decoding escapes, and then either ends at the end of the line or needs a comma.
    // For example, `"a","b\"c"` gives a and b"c. An empty line or a trailing comma fails with
    // "expected a quoted field", because a comma always asks for one more field.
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
            // A backslash that is the last byte is kept as a plain byte, and the line then fails
            // below for its missing closing quote.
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
        // A closing quote that ends the line is the only way to succeed.
        if (i == line.size()) return fields;
        if (line[i] != ',') {
            error = "expected a comma between fields";
            return std::nullopt;
        }
        ++i;
    }
}

struct CodingName {
    std::string_view name;
    std::optional<Alphabet> alphabet;
};
// The empty name maps to no alphabet, so an empty fourth field leaves the coding open, just as
// three fields do.
constexpr CodingName kCodings[] = {
    {"", std::nullopt},
    {"gsm", Alphabet::kGsm7},
    {"ucs2", Alphabet::kUcs2},
    {"8bit", Alphabet::kEightBit},
};

std::optional<Alphabet> coding_from_name(std::string name) {
    // The name is lower-cased first, so "UCS2" and "Gsm" match. An unknown name throws; it does
    // not return empty.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& coding : kCodings) {
        if (coding.name == name) return coding.alphabet;
    }
    throw InboxError("coding \"" + name + "\" is not gsm, ucs2 or 8bit");
}

}  // namespace

StoredMessage message_from_fields(std::string_view line) {
    std::string error;
    const auto fields = split_quoted(line, error);
    if (!fields) throw InboxError(error);
    if (fields->size() < 2 || fields->size() > 4) {
        throw InboxError(
            "expected \"number\",\"text\", \"number\",\"timestamp\",\"text\" or "
            "\"number\",\"timestamp\",\"text\",\"coding\"");
    }
    StoredMessage message;
    message.number = (*fields)[0];
    // With two fields the text is the second one. With three or four fields the timestamp is
    // second and the text is third.
    message.text = fields->size() == 2 ? (*fields)[1] : (*fields)[2];
    message.timestamp =
        fields->size() == 2 || (*fields)[1].empty() ? kDefaultTimestamp : (*fields)[1];
    if (fields->size() == 4) message.alphabet = coding_from_name((*fields)[3]);
    if (message.number.empty()) throw InboxError("empty sender");
    if (!valid_timestamp(message.timestamp)) {
        throw InboxError("timestamp is not yy/MM/dd,hh:mm:ss+zz");
    }
    // Only an explicit "gsm" coding is checked against the GSM alphabet. A text with no coding
    // skips this check.
    if (message.alphabet == Alphabet::kGsm7 && !gsm7_encode(utf8_decode(message.text))) {
        throw InboxError("text has characters beyond the GSM 7-bit alphabet");
    }
    if (message.alphabet == Alphabet::kEightBit) {
        std::erase(message.text, ' ');  // spaces between octets do not count
        // Decoding and encoding again stores the hex in to_hex's own form, whatever spacing or
        // letter case the file used.
        const auto octets = from_hex(message.text);
        if (!octets) throw InboxError("8-bit text is not hex digits, two an octet");
        message.text = to_hex(*octets);
    }
    return message;
}

std::vector<StoredMessage> message_parts(const StoredMessage& message, int reference,
                                         bool reference16) {
    // split_into_parts splits the text for the alphabet stored_alphabet gives. One part returns
    // the message as it is, with no header and its alphabet still left open.
    const Alphabet alphabet = stored_alphabet(message);
    const std::vector<std::string> texts = split_into_parts(message.text, alphabet);
    if (texts.size() == 1) return {message};
    std::vector<StoredMessage> parts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        StoredMessage part = message;
        part.text = texts[i];
        // Each part records the alphabet the whole text was split for, instead of leaving it open.
        part.alphabet = alphabet;
        // The element holds reference, part count and 1-based sequence. Three parts with reference
        // 5 get (5,3,1), (5,3,2) and (5,3,3).
        part.header = concatenation_header(
            {reference, static_cast<int>(texts.size()), static_cast<int>(i + 1)}, reference16);
        parts.push_back(std::move(part));
    }
    return parts;
}

std::vector<StoredMessage> read_inbox(std::istream& in, int capacity) {
    std::vector<StoredMessage> messages;
    std::string line;
    int next_reference = 1;
    for (int number = 1; std::getline(in, line); ++number) {
        // A CR left by a CRLF line ending is removed, so such files parse the same way.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto start = line.find_first_not_of(" \t");
        // Skipped lines still count in `number`, so errors name the line as it appears in the
        // file.
        if (start == std::string::npos || line[start] == '#') continue;
        const auto end = line.find_last_not_of(" \t");
        try {
            // A long text's parts get the next reference.
            const StoredMessage message =
                message_from_fields(std::string_view(line).substr(start, end - start + 1));
            const auto parts = message_parts(message, next_reference);
            // A single text needing more parts than the whole memory has slots gets its own
            // message.
            if (parts.size() > static_cast<std::size_t>(capacity)) {
                throw InboxError("text needs " + std::to_string(parts.size()) +
                                 " parts, more than " + std::to_string(capacity) + " slots");
            }
            // The reference moves on only after a split message is accepted, so single-part
            // messages never use one. For example, long, short, long gives references 1 and 2.
            if (parts.size() > 1) ++next_reference;
            messages.insert(messages.end(), parts.begin(), parts.end());
        } catch (const InboxError& e) {
            throw InboxError("line " + std::to_string(number) + ": " + e.what());
        }
        // The running total is checked after appending, outside the try. With capacity 30 and 28
        // slots used, a 3-part text makes 31 and fails.
        if (messages.size() > static_cast<std::size_t>(capacity)) {
            throw InboxError("line " + std::to_string(number) + ": more than " +
                             std::to_string(capacity) + " slots (a long text takes one a part)");
        }
    }
    return messages;
}

}  // namespace modem_sim
