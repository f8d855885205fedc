#include "channel/reply_table.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

namespace {

enum class Match { Whole, Start };

struct Reply {
    const char16_t* text;
    Match match;
    LineKind kind;
};

// Final results as TS 27.007 and 27.005 give them, the words some modules use in their
// place, the lines a module says when it starts, and the unsolicited codes of the
// modules these boards carry (SIM800 and other SIMCom, Quectel, Huawei).
constexpr Reply table[] = {
    {u"OK", Match::Whole, LineKind::Ok},
    {u"ERROR", Match::Whole, LineKind::Error},
    {u"+CMS ERROR:", Match::Start, LineKind::Error},
    {u"+CME ERROR:", Match::Start, LineKind::Error},
    {u"NO CARRIER", Match::Whole, LineKind::Error},
    {u"BUSY", Match::Whole, LineKind::Error},
    {u"NO ANSWER", Match::Whole, LineKind::Error},
    {u"NO DIALTONE", Match::Whole, LineKind::Error},
    {u"NO DIAL TONE", Match::Whole, LineKind::Error},
    {u"COMMAND NOT SUPPORT", Match::Whole, LineKind::Error},
    {u"TOO MANY PARAMETERS", Match::Whole, LineKind::Error},
    {u">", Match::Whole, LineKind::Prompt},
    {u"> ", Match::Whole, LineKind::Prompt},
    // A module says these as it starts (SIMCom, Quectel): it may have lost its settings,
    // text mode too, and it has forgotten any command or body it was waiting for.
    {u"RDY", Match::Whole, LineKind::Restart},
    {u"+CFUN: 1", Match::Whole, LineKind::Restart},
    {u"+CPIN: READY", Match::Whole, LineKind::Restart},
    {u"Call Ready", Match::Whole, LineKind::Restart},
    {u"SMS Ready", Match::Whole, LineKind::Restart},
    {u"+QIND: SMS DONE", Match::Whole, LineKind::Restart},
    {u"^BOOT", Match::Start, LineKind::Unsolicited},
    {u"^", Match::Start, LineKind::Unsolicited},  // Huawei's ^RSSI, ^MODE, ^SRVST, ...
    {u"+CMTI:", Match::Start, LineKind::Unsolicited},
    {u"+CDSI:", Match::Start, LineKind::Unsolicited},
    {u"+CMT:", Match::Start, LineKind::Unsolicited},
    {u"+CDS:", Match::Start, LineKind::Unsolicited},
    {u"+CBM:", Match::Start, LineKind::Unsolicited},
    {u"RING", Match::Whole, LineKind::Unsolicited},
    {u"+CRING:", Match::Start, LineKind::Unsolicited},
    {u"+CLIP:", Match::Start, LineKind::Unsolicited},
    {u"+CREG:", Match::Start, LineKind::Unsolicited},
    {u"+CGREG:", Match::Start, LineKind::Unsolicited},
    {u"+CEREG:", Match::Start, LineKind::Unsolicited},
    {u"+CPIN:", Match::Start, LineKind::Unsolicited},
    {u"+CFUN:", Match::Start, LineKind::Unsolicited},
    {u"+CUSD:", Match::Start, LineKind::Unsolicited},
    {u"+CIEV:", Match::Start, LineKind::Unsolicited},
    {u"+QIND:", Match::Start, LineKind::Unsolicited},
    {u"NORMAL POWER DOWN", Match::Whole, LineKind::Unsolicited},
    {u"UNDER-VOLTAGE WARNNING", Match::Whole, LineKind::Unsolicited},
};

bool matches(const Reply& reply, const Text& line) {
    return reply.match == Match::Whole ? line == reply.text : line.starts_with(reply.text);
}

// A module powering up at a fixed baud rate sends a few bytes of noise before its RDY,
// on the same line: "\x00\xffRDY".
bool rdyAfterNoise(const Text& line) {
    if (!line.ends_with(u"RDY")) return false;
    return std::all_of(line.begin(), line.end() - 3,
                       [](char16_t c) { return c < 0x20 || c >= 0x7F; });
}

struct Meaning {
    int number;
    const char16_t* text;
};

// The errors these modules commonly give, as TS 27.005 (+CMS) and 27.007 (+CME) name them.
constexpr Meaning cmsMeanings[] = {
    {300, u"modem failure"},        {301, u"SMS service reserved"},
    {302, u"operation not allowed"}, {303, u"operation not supported"},
    {304, u"invalid PDU mode parameter"}, {305, u"invalid text mode parameter"},
    {310, u"SIM not inserted"},     {311, u"SIM PIN required"},
    {312, u"PH-SIM PIN required"},  {313, u"SIM failure"},
    {314, u"SIM busy"},             {315, u"SIM wrong"},
    {316, u"SIM PUK required"},     {320, u"memory failure"},
    {321, u"invalid memory index"}, {322, u"memory full"},
    {330, u"SMSC address unknown"}, {331, u"no network service"},
    {332, u"network timeout"},      {500, u"unknown error"},
};
constexpr Meaning cmeMeanings[] = {
    {0, u"phone failure"},          {3, u"operation not allowed"},
    {4, u"operation not supported"}, {10, u"SIM not inserted"},
    {11, u"SIM PIN required"},      {12, u"SIM PUK required"},
    {13, u"SIM failure"},           {14, u"SIM busy"},
    {15, u"SIM wrong"},             {16, u"incorrect password"},
    {20, u"memory full"},           {21, u"invalid index"},
    {30, u"no network service"},    {31, u"network timeout"},
    {100, u"unknown"},
};

}  // namespace

// The table's rows by the first character of their text, in the table's order: a line
// is held only against the rows that start as it does. Most lines a board sends start
// with none of them, and cost one look-up.
struct ByFirst {
    std::array<std::vector<const Reply*>, 128> rows;
    ByFirst() {
        for (const Reply& reply : table) rows[static_cast<std::size_t>(reply.text[0])].push_back(&reply);
    }
};

LineKind classifyLine(const Text& line) {
    static const ByFirst byFirst;
    if (!line.empty() && line[0] < 128)
        for (const Reply* reply : byFirst.rows[line[0]])
            if (matches(*reply, line)) return reply->kind;
    return rdyAfterNoise(line) ? LineKind::Restart : LineKind::Information;
}

int errorNumber(const Text& line) {
    if (!line.starts_with(u"+CMS ERROR: ") && !line.starts_with(u"+CME ERROR: ")) return -1;
    const Text digits = line.substr(12);
    if (digits.empty() || digits.size() > 5) return -1;
    int n = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

Text errorMeaning(const Text& line) {
    const int n = errorNumber(line);
    if (n < 0) return {};
    const bool cms = line.starts_with(u"+CMS");
    const Meaning* begin = cms ? std::begin(cmsMeanings) : std::begin(cmeMeanings);
    const Meaning* end = cms ? std::end(cmsMeanings) : std::end(cmeMeanings);
    const Meaning* found = std::find_if(begin, end, [n](const Meaning& m) { return m.number == n; });
    return found == end ? Text() : Text(found->text);
}

bool carriesNextLine(const Text& line) {
    if (line.starts_with(u"+CMT:") || line.starts_with(u"+CBM:")) return true;
    if (!line.starts_with(u"+CDS:")) return false;
    const std::u16string_view rest = std::u16string_view(line).substr(5);
    const std::size_t from = rest.find_first_not_of(u' ');
    if (from == std::u16string_view::npos) return false;
    for (char16_t c : rest.substr(from))
        if (c < u'0' || c > u'9') return false;
    return true;
}

bool answersCommand(const Text& line, const Text& command) {
    // "+XYZ: ..." answers "AT+XYZ", "AT+XYZ?" and "AT+XYZ=...".
    if (line.size() < 2 || (line.front() != u'+' && line.front() != u'^')) return false;
    const std::size_t colon = line.find(u':');
    if (colon == Text::npos) return false;
    const Text name = line.substr(0, colon);
    if (command.size() < 2 + name.size() || command.compare(2, name.size(), name) != 0)
        return false;
    const std::size_t after = 2 + name.size();
    return after == command.size() || command[after] == u'?' || command[after] == u'=';
}
