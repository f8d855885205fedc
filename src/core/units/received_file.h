// The file of messages that arrived, beside the program and named after it
// ("pcsms.received.csv" beside "pcsms"): UTF-8 CSV (RFC 4180), a header row, then one row
// a message, appended and flushed as each message arrives and never rewritten. It holds
// other people's messages: it is created readable by its owner only.
#pragma once

#include <filesystem>
#include <string>

#include "base/text.h"

class ReceivedFile {
public:
    struct Row {
        Text arrived;  // when it arrived here, local time: "2026-12-13 10:05:03"
        Text sender;
        Text sent;     // the network's time stamp, ISO 8601 with the sender's offset
        Text stored;   // where the modem kept it: "SM 7", or "direct"
        Text text;
    };

    explicit ReceivedFile(std::filesystem::path path) : path_(std::move(path)) {}
    const std::filesystem::path& path() const { return path_; }

    // Appends the row (after the header row when the file is new or empty) and flushes it
    // to the disk. False when it could not: `error()` says why.
    bool append(const Row& row);
    const std::string& error() const { return error_; }

private:
    std::filesystem::path path_;
    std::string error_;
};

// A field as RFC 4180 writes it: in quotes, quotes doubled, when it holds a comma, a
// quote or a line break (or starts or ends with a space); as it is otherwise.
std::string csvField(const Text& field);
