#include "sms/cmgr_header.h"

#include <vector>

namespace {

struct Field {
    Text value;  // without its quotes
    bool quoted = false;
};

// The fields between commas; a comma inside double quotes is part of its field.
std::vector<Field> fields(const Text& text) {
    std::vector<Field> out(1);
    bool inQuotes = false;
    for (char16_t c : text) {
        if (c == u'"') {
            inQuotes = !inQuotes;
            out.back().quoted = true;
        } else if (c == u',' && !inQuotes) {
            out.emplace_back();
        } else {
            out.back().value.push_back(c);
        }
    }
    return out;
}

std::optional<std::size_t> number(const Field& field, std::size_t most) {
    if (field.quoted || field.value.empty() || field.value.size() > 5) return std::nullopt;
    std::size_t value = 0;
    for (char16_t c : field.value) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    if (value > most) return std::nullopt;
    return value;
}

std::optional<std::uint8_t> octet(const Field& field) {
    const auto value = number(field, 255);
    if (!value) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

}  // namespace

std::optional<CmgrHeader> readCmgrHeader(const Text& line) {
    static const Text prefix = u"+CMGR: ";
    if (!line.starts_with(prefix)) return std::nullopt;
    const std::vector<Field> f = fields(line.substr(prefix.size()));
    // A text-mode header starts with a quoted status and a quoted number; a PDU-mode one
    // with a number, a status report with its first octet after the status.
    if (f.size() < 3 || !f[0].quoted || !f[1].quoted) return std::nullopt;

    CmgrHeader header;
    header.status = f[0].value;
    if (header.status.starts_with(u"REC"))
        header.submit = false;
    else if (header.status.starts_with(u"STO"))
        header.submit = true;
    else
        header.submit = !(f.size() > 3 && f[3].quoted);
    header.number = f[1].value;

    // The received form has its time stamp fourth; both have eleven fields in full.
    if (!header.submit) {
        if (f.size() < 4 || !f[3].quoted) return std::nullopt;
        header.timeStamp = f[3].value;
    }
    if (f.size() >= 11) {
        const std::size_t fo = header.submit ? 4 : 5;
        header.firstOctet = octet(f[fo]);
        header.dcs = octet(f[fo + 2]);
        header.length = number(f[10], 65535);
    }
    return header;
}
