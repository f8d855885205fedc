/*
 * Reads the modem's answers about how new messages are announced and where they are stored, and
 * builds the AT+CNMI command to send. Each reader scans the answer lines and takes the first line
 * whose prefix answerFields matches, then turns its fields into numbers with fieldNumber.
 * readCnmiChoices feeds announcingCnmi, which falls back to a fixed command when no list was read.
 * readListing pairs each +CMGL header with the line after it, and readCmti reads one unsolicited
 * line.
 */
#include "sms/modem_storage.h"

#include <algorithm>

#include "channel/answer_fields.h"

namespace {

// "(0-2)", "(0,2)", "(0,1,2)", or a bare "1".
std::optional<std::vector<int>> choices(Text t) {
    // One pair of parentheses is stripped, so "(1)" and a bare "1" read alike.
    if (t.size() >= 2 && t.front() == u'(' && t.back() == u')') t = t.substr(1, t.size() - 2);
    std::vector<int> out;
    std::size_t at = 0;
    // The loop runs once past the last comma so the item after it is read; a text with no comma is
    // a single item.
    while (at <= t.size()) {
        std::size_t end = t.find(u',', at);
        if (end == Text::npos) end = t.size();
        const Text item = t.substr(at, end - at);
        const std::size_t dash = item.find(u'-');
        if (dash == Text::npos) {
            const auto n = fieldNumber(item);
            if (!n) return std::nullopt;
            out.push_back(*n);
        } else {
            const auto low = fieldNumber(item.substr(0, dash));
            const auto high = fieldNumber(item.substr(dash + 1));
            // A reversed range fails, and a range may span at most 256 values, so a malformed
            // answer cannot grow into a huge list; "(0-2)" gives 0, 1, 2.
            if (!low || !high || *high < *low || *high - *low > 255) return std::nullopt;
            for (int n = *low; n <= *high; ++n) out.push_back(n);
        }
        at = end + 1;
    }
    return out;
}

bool lists(const std::vector<int>& values, int value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

std::optional<CnmiSetting> readCnmi(const std::vector<Text>& lines) {
    for (const Text& line : lines) {
        const auto f = answerFields(line, u"+CNMI:");
        // A line with fewer than two fields is passed over, and the next line is tried.
        if (!f || f->size() < 2) continue;
        // Fields past the fifth are ignored and missing ones stay 0, so "+CNMI: 2,1" gives
        // 2,1,0,0,0.
        int values[5] = {};
        bool ok = true;
        for (std::size_t i = 0; i < 5 && i < f->size(); ++i) {
            const auto n = fieldNumber((*f)[i]);
            if (!n) {
                ok = false;
                break;
            }
            values[i] = *n;
        }
        // A line holding a field that is not a number is skipped, and the search goes on with the
        // next line.
        if (ok) return CnmiSetting{values[0], values[1], values[2], values[3], values[4]};
    }
    return std::nullopt;
}

std::optional<CnmiChoices> readCnmiChoices(const std::vector<Text>& lines) {
    for (const Text& line : lines) {
        const auto f = answerFields(line, u"+CNMI:");
        if (!f || f->size() < 2) continue;
        CnmiChoices out;
        for (const Text& field : *f) {
            auto values = choices(field);
            // One unreadable list ends the search with nothing rather than trying a later line.
            if (!values) return std::nullopt;
            out.push_back(std::move(*values));
        }
        return out;
    }
    return std::nullopt;
}

Text announcingCnmi(const std::optional<CnmiChoices>& choices) {
    if (!choices || choices->size() < 2) return u"AT+CNMI=2,1,0,0,0";
    const CnmiChoices& c = *choices;
    // Mode 2 is preferred, then 1, then 3; when none of them is listed, 2 is still asked for. For
    // example, "(0,1)" gives 1.
    const int mode = lists(c[0], 2) ? 2 : lists(c[0], 1) ? 1 : lists(c[0], 3) ? 3 : 2;
    Text command = u"AT+CNMI=" + decimal(mode) + u",1";
    // Delivery reports on the line ("+CDS") where the modem can, else stored and announced
    // ("+CDSI"); the rest off where the modem allows it, else its first value.
    for (std::size_t i = 2; i < c.size() && i < 5; ++i) {
        // For bm and bfr, 0 is used when it is listed or the list is empty, else the first value
        // listed; ds is settled on the next line.
        int value = c[i].empty() || lists(c[i], 0) ? 0 : c[i].front();
        // For ds, 1 wins over 2, so "(0,2)" gives 2 and "(0-2)" gives 1; with neither listed, the
        // rule above stands.
        if (i == 3 && (lists(c[i], 1) || lists(c[i], 2))) value = lists(c[i], 1) ? 1 : 2;
        command += u"," + decimal(value);
    }
    // With only two lists the command stops after mt, as "AT+CNMI=2,1"; lists past the fifth are
    // never written.
    return command;
}

Text announcingCnmiMode1() {
    return u"AT+CNMI=1,1,0,0,0";
}

std::optional<StorageCounts> readStorageCounts(const std::vector<Text>& lines) {
    for (const Text& line : lines) {
        const auto f = answerFields(line, u"+CPMS:");
        // The fields must come in name, used, total triples, one triple per memory.
        if (!f || f->size() < 3 || f->size() % 3 != 0) continue;
        std::vector<MemoryCount> memories;
        for (std::size_t i = 0; i + 2 < f->size(); i += 3) {
            const auto used = fieldNumber((*f)[i + 1]);
            const auto total = fieldNumber((*f)[i + 2]);
            const Text& name = (*f)[i];
            // A triple with an empty name, or a name starting with a digit, stops the reading; the
            // count check below then skips the whole line.
            if (!used || !total || name.empty() || (name[0] >= u'0' && name[0] <= u'9')) break;
            memories.push_back(MemoryCount{(*f)[i], *used, *total});
        }
        if (memories.size() * 3 != f->size()) continue;
        // The first triple is the read memory and the last is the receive memory; with a single
        // triple, both are that one memory.
        return StorageCounts{memories.front(), memories.back()};
    }
    return std::nullopt;
}

std::vector<ListedMessage> readListing(const std::vector<Text>& lines) {
    std::vector<ListedMessage> out;
    // A header needs a following line, so a +CMGL line that comes last is dropped.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const auto f = answerFields(lines[i], u"+CMGL:");
        if (!f || f->size() < 2) continue;
        const auto index = fieldNumber((*f)[0]);
        const auto status = fieldNumber((*f)[1]);
        if (!index || !status) continue;
        out.push_back(ListedMessage{*index, *status, lines[i + 1]});
        // The PDU line is stepped over so it is never taken for a header.
        ++i;
    }
    return out;
}

std::optional<StoredAt> readCmti(const Text& line) {
    auto f = answerFields(line, u"+CMTI:");
    if (!f) f = answerFields(line, u"+CDSI:");
    // Exactly two fields are required: the memory and the index.
    if (!f || f->size() != 2) return std::nullopt;
    const auto index = fieldNumber((*f)[1]);
    if (!index) return std::nullopt;
    return StoredAt{(*f)[0], *index};
}
