// The program's received file (pcsms.received.csv, RFC 4180): a row a message shown,
// which survives the log's bound and its clearing, read back at the end of the soak.
#pragma once

#include <string>
#include <vector>

namespace soak {

struct ReceivedRow {
    std::string arrived, sender, sent, stored, text;
};

struct ReceivedCsv {
    bool headerRight = false;  // the first row is arrived,sender,sent,stored,text
    std::vector<ReceivedRow> rows;
    int malformed = 0;  // rows of another number of fields, or a quote left open
};

// Reads the file's text (empty when there is no file yet).
ReceivedCsv readReceived(const std::string& csv);

}  // namespace soak
