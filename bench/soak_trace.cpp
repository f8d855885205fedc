#include "soak_trace.h"

#include <cctype>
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

}  // namespace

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
    for (std::string line; std::getline(lines, line);) {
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
