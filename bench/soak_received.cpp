/*
 * Turns the received file's CSV text into rows of five fields. record reads one record from a
 * shared offset and moves that offset past the line end. readReceived calls it until the text runs
 * out and checks the first record against the expected header without ever keeping it as a row. It
 * counts every later record with another number of fields, or with a quote left open, as
 * malformed.
 */
#include "soak_received.h"

namespace soak {

namespace {

// The fields of the record at `at`, which moves past its line end; false at a quote left
// open at the end of the text.
bool record(const std::string& csv, std::size_t& at, std::vector<std::string>& fields) {
    fields.assign(1, {});
    bool quoted = false;
    while (at < csv.size()) {
        const char c = csv[at++];
        if (quoted) {
            if (c != '"') {
                fields.back() += c;
            } else if (at < csv.size() && csv[at] == '"') {
                fields.back() += '"';
                ++at;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '\r' && at < csv.size() && csv[at] == '\n') {
            ++at;
            return true;
        } else if (c == '\n') {
            return true;
        } else {
            fields.back() += c;
        }
    }
    return !quoted;
}

}  // namespace

ReceivedCsv readReceived(const std::string& csv) {
    ReceivedCsv file;
    std::size_t at = 0;
    std::vector<std::string> fields;
    for (bool first = true; at < csv.size(); first = false) {
        const bool closed = record(csv, at, fields);
        if (first) {
            file.headerRight =
                fields == std::vector<std::string>{"arrived", "sender", "sent", "stored", "text"};
            continue;
        }
        // An empty line yields one empty field, so it counts as malformed.
        if (!closed || fields.size() != 5) {
            ++file.malformed;
            continue;
        }
        file.rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    return file;
}

}  // namespace soak
