#include "soak_trace.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace soak {

namespace {

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// The text of a sent message's line, `SMS to "<number>": <text>`; false for a failed one
// (`SMS to "<number>" failed: <text>`).
bool sentText(const std::string& line, std::string& text) {
    if (!startsWith(line, "SMS to \"")) return false;
    const std::size_t quote = line.find('"', 8);
    if (quote == std::string::npos || line.compare(quote, 3, "\": ") != 0) return false;
    text = line.substr(quote + 3);
    return true;
}

// A message from the network: `SMS from "<sender>" <what>: <text>`, or a part's
// `SMS part 2/3 (ref 7) from "<sender>" <what>: <text>`.
void arrival(const std::string& line, TraceFigures& f) {
    TraceFigures::Arrivals* counts = nullptr;
    std::size_t sender = std::string::npos;
    if (startsWith(line, "SMS from \"")) {
        counts = &f.messagesIn;
        sender = 9;
    } else if (startsWith(line, "SMS part ")) {
        const std::size_t from = line.find(") from \"");
        if (from == std::string::npos) return;
        counts = &f.partsIn;
        sender = from + 7;
    } else {
        return;
    }
    const std::size_t quote = line.find('"', sender + 1);
    if (quote == std::string::npos) return;
    const std::string what = line.substr(quote + 1, line.find(": ", quote) - quote - 1);
    if (startsWith(what, " stored ")) {
        ++counts->stored;
        if (what.ends_with(", announcement lost")) ++counts->announcementLost;
    } else if (what == " delivered directly") {
        ++counts->direct;
    } else if (what == " held, memory full") {
        ++counts->held;
    } else if (startsWith(what, " waits")) {
        ++counts->waited;
    }
}

// `report for 7 to "+381641234567" <what>: <words>`: the report's reference, number, what
// the simulator did with it and the status's words.
bool reportLine(const std::string& line, int& reference, std::string& number, std::string& what,
                std::string& words) {
    if (!startsWith(line, "report for ")) return false;
    const std::size_t to = line.find(" to \"", 11);
    if (to == std::string::npos) return false;
    const std::size_t quote = line.find('"', to + 5);
    const std::size_t colon = line.find(": ", quote);
    if (quote == std::string::npos || colon == std::string::npos) return false;
    reference = std::atoi(line.substr(11, to - 11).c_str());
    number = line.substr(to + 5, quote - to - 5);
    what = line.substr(quote + 2, colon - quote - 2);
    words = line.substr(colon + 2);
    return true;
}

// A report's line after the one that asked for it: given, dropped or waiting.
void reportFate(TraceFigures& f, int reference, const std::string& number, const std::string& what,
                const std::string& words, bool heard) {
    for (auto r = f.reports.rbegin(); r != f.reports.rend(); ++r) {
        if (r->reference != reference || r->number != number) continue;
        const bool given = startsWith(what, "given directly") ||
                           (startsWith(what, "stored in SR") && !what.ends_with(", announcement lost"));
        if (given && !heard)
            ++r->unheard;
        else if (given)
            r->given.push_back(words);
        else if (startsWith(what, "dropped") || what.ends_with(", announcement lost"))
            ++r->dropped;
        else
            ++r->waited;
        return;
    }
}

}  // namespace

ReportEnd reportEnd(const std::string& requested) {
    if (requested == "none will come" || requested.ends_with(", then none")) return ReportEnd::None;
    const std::size_t then = requested.rfind(", then ");
    const std::string last = then == std::string::npos ? requested : requested.substr(then + 7);
    return startsWith(last, "delivered") ? ReportEnd::Delivered : ReportEnd::Failed;
}

long tagOf(const std::string& text) {
    if (text.size() < 3 || text[0] != '#') return -1;
    std::size_t end = 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end == 1 || end >= text.size() || text[end] != ' ') return -1;
    return std::stol(text.substr(1, end - 1));
}

TraceFigures readTrace(const std::string& trace) {
    TraceFigures f;
    std::istringstream lines(trace);
    bool atPrompt = false;
    bool sendCommand = false;  // a send command came, and nothing has been answered since
    // Reports asked for a message's parts wait for its `SMS to` line, which names the tag;
    // the last part's (or a single message's) report comes right after that line.
    std::vector<std::size_t> partReports;
    long sentTag = -1;
    std::string previous;
    bool heard = false;  // a client has the device open: what the modem says reaches it
    for (std::string line; std::getline(lines, line); previous = line) {
        int reference = -1;
        std::string number, what, words;
        if (reportLine(line, reference, number, what, words)) {
            if (what == "requested") {
                f.reports.push_back({reference, number, sentTag, words, {}, 0, 0, 0});
                if (sentTag < 0) partReports.push_back(f.reports.size() - 1);
            } else {
                reportFate(f, reference, number, what, words, heard);
            }
            continue;
        }
        if (startsWith(line, "<< ") || startsWith(line, "SMS part ")) sentTag = -1;
        // A long message starts over at its first part: the parts of one that never went
        // out whole stay without a tag.
        if (startsWith(line, "SMS part 1/")) partReports.clear();
        if (startsWith(line, "<< AT+CMGS=") && !partReports.empty() &&
            line.find('"') != std::string::npos)
            partReports.clear();  // a text-mode message: no part before it is one of its own
        if (line == "client connected") heard = true;
        if (line == "client disconnected" || line == "device gone") heard = false;
        if (startsWith(line, "network: "))
            ++(startsWith(line, "network: searching") ? f.networkLost : f.networkBack);
        if (startsWith(line, "<< AT+CMGS=")) {
            sendCommand = true;
        } else if (sendCommand && startsWith(line, ">> ")) {
            sendCommand = false;
            if (line.find("ERROR") != std::string::npos) ++f.sendCommandsRefused;
        }
        std::string text;
        if (sentText(line, text)) {
            ++f.sent;
            const long tag = tagOf(text);
            if (tag < 0)
                ++f.untagged;
            else
                ++f.sentByTag[tag];
            sentTag = tag;
            if (startsWith(previous, "SMS part "))
                for (std::size_t r : partReports) f.reports[r].tag = tag;
            partReports.clear();
        } else if (startsWith(line, "SMS PDU refused")) {
            ++f.refusedPdus;
        } else if (line == "device gone") {
            ++f.devicesGone;
        } else if (startsWith(line, "device back: ")) {
            ++f.devicesBack;
        } else if (startsWith(line, "restarted (")) {
            ++f.restarts;
        } else if (line == "client connected") {
            ++f.clientsConnected;
        } else if (line == R"(<< AT+CMGD=1,4\r)") {
            ++f.deleteAll;
        } else if (startsWith(line, "SMS to \"") &&
                   line.find("\" refused, memory full: ") != std::string::npos) {
            ++f.sendsRefusedFull;
        } else if (startsWith(line, "SMS to \"") &&
                   line.find("\" refused, no network: ") != std::string::npos) {
            ++f.sendsRefusedNoNetwork;
        } else {
            arrival(line, f);
        }

        if (line == R"(>> \r\n> )") {
            ++f.prompts;
            atPrompt = true;
            continue;
        }
        if (!atPrompt) continue;
        if (startsWith(line, "<< ")) {
            atPrompt = false;
            if (line.ends_with(R"(\x1a)") || line.ends_with(R"(\x1b)")) continue;  // body or ESC
            if (line.ends_with(R"(\r)")) {
                // A whole line arrived while the modem waited for the body: it became text.
                ++f.promptsLeft;
                if (f.leftAt.size() < 5) f.leftAt.push_back(line);
            } else {
                ++f.promptsDropped;  // an unfinished body the modem dropped
            }
        } else if (line == "device gone" || line == "client disconnected" ||
                   startsWith(line, "restarted (")) {
            atPrompt = false;
            ++f.promptsDropped;
        }
    }
    f.promptAtEnd = atPrompt;
    return f;
}

}  // namespace soak
