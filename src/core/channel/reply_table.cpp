#include "channel/reply_table.h"

#include <algorithm>
#include <iterator>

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
    {u"RDY", Match::Whole, LineKind::Restart},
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
    {u"SMS Ready", Match::Whole, LineKind::Unsolicited},
    {u"Call Ready", Match::Whole, LineKind::Unsolicited},
    {u"NORMAL POWER DOWN", Match::Whole, LineKind::Unsolicited},
    {u"UNDER-VOLTAGE WARNNING", Match::Whole, LineKind::Unsolicited},
};

bool matches(const Reply& reply, const Text& line) {
    return reply.match == Match::Whole ? line == reply.text : line.starts_with(reply.text);
}

}  // namespace

LineKind classifyLine(const Text& line) {
    const auto found =
        std::find_if(std::begin(table), std::end(table),
                     [&](const Reply& reply) { return matches(reply, line); });
    return found == std::end(table) ? LineKind::Information : found->kind;
}

bool saysModemStarted(const Text& line) {
    static constexpr const char16_t* startLines[] = {u"RDY",       u"+CFUN: 1",  u"+CPIN: READY",
                                                     u"Call Ready", u"SMS Ready", u"+QIND: SMS DONE"};
    return std::any_of(std::begin(startLines), std::end(startLines),
                       [&](const char16_t* start) { return line == start; });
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
