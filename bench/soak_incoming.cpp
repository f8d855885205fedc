/*
 * Builds the messages the simulated network delivers during the soak and reads their tags back.
 * For each kind, incoming composes a text starting with "R<tag>" and chooses the sender. For long
 * kinds it also draws a part order, and for kind 4 a ref16 flag, from the caller's generator. It
 * then writes the simulator's deliver line from the quoted sender, clock and text. Kind numbers
 * index both the names table and the switch, so the two must stay in step; incomingKind expects 0
 * to incomingKinds()-1.
 */
#include "soak_incoming.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

namespace soak {

namespace {

const char* const kindNames[] = {
    "ASCII",
    "Serbian Latin",
    "Cyrillic",
    "long (2 parts)",
    "long (3 parts)",
    "long Cyrillic (2 parts)",
    "quotes, comma, line break, €",
};

// Each long text repeats its tag in every sentence, so that each part the simulator
// traces names its message.
std::string longText(const std::string& tag, int sentences) {
    static const char* const lines[] = {
        "daily report: pump 1 ran 4 h 12 min, pump 2 ran 3 h 55 min",
        "pump 3 restarted at 06:00 and 14:30, pressure 2.1 to 2.6 bar",
        "tank level 78 %, no alarms, door opened 09:15, closed 09:40",
        "next service due on Friday, filters to be changed then",
        "outputs 1 and 4 on since 07:00, output 8 off, all else idle",
        "signal good all day, SIM credit 12.50 EUR left this month",
        "heater off, cabinet 21.5 C, mains steady, battery charged",
    };
    std::string text = tag;
    for (int n = 0; n < sentences; ++n)
        text += std::string(" ") + lines[n % std::size(lines)] + " (" + tag + ").";
    return text;
}

// The text as a field of the simulator's control line: in quotes, with \" \\ \n.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // A quote or backslash gets a backslash before it, and a newline becomes the two
        // characters \n, so a"b becomes "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// One of the orders of `parts` parts, drawn; "" for the natural one.
std::string order(int parts, std::mt19937& random) {
    std::vector<int> numbers(parts);
    for (int n = 0; n < parts; ++n) numbers[n] = n + 1;
    std::shuffle(numbers.begin(), numbers.end(), random);
    // A shuffle can leave the natural order 1,2,...; then no option is written, which for two
    // parts happens about half the time.
    if (std::is_sorted(numbers.begin(), numbers.end())) return {};
    std::string words = "order=";
    for (int n = 0; n < parts; ++n) words += (n ? "," : "") + std::to_string(numbers[n]);
    return words;
}

}  // namespace

int incomingKinds() {
    return static_cast<int>(std::size(kindNames));
}

const char* incomingKind(int kind) {
    return kindNames[kind];
}

Delivery incoming(long tag, int kind, const std::string& clock, std::mt19937& random) {
    const std::string t = "R" + std::to_string(tag);
    // Every kind starts with this sender; only kind 0 and the default case replace it.
    Delivery d{tag, kind, "+381641234567", {}, {}, {}};
    switch (kind) {
        case 0:
            d.sender = "+381601112222";
            d.text = t + " LEVEL 78%, pump 3 on, door closed";
            break;
        case 1:
            d.text = t + " Pumpa 3 radi; pritisak 2,4 bara. Đorđe: čćšžđ ČĆŠŽĐ";
            break;
        case 2:
            d.text = t + " Пумпа 3 ради, притисак 2,4 бара";
            break;
        case 3:  // GSM 7-bit, 153 septets a part
            d.text = longText(t, 3);
            d.options = order(2, random);
            break;
        case 4:
            d.text = longText(t, 5);
            d.options = order(3, random);
            if (std::uniform_int_distribution<int>(0, 1)(random))
                d.options += std::string(d.options.empty() ? "" : " ") + "ref16";
            break;
        case 5:  // UCS2, 67 characters a part
            d.text = t +
                     " Дневни извештај: пумпа 1 радила 4 сата, пумпа 2 три сата, "
                     "притисак 2,4 бара, ниво 78 %, без аларма (" +
                     t + ").";
            d.options = order(2, random);
            break;
        default:  // GSM 7-bit with the extension table; a field the CSV file must quote
            d.sender = "Telenor";
            d.text = t + " Alarm \"LEVEL LOW\", tank 2\nPrice 12,50 €";
            break;
    }
    d.command = "deliver " + quoted(d.sender) + "," + quoted(clock) + "," + quoted(d.text);
    // Options follow the three quoted fields after one space, matching the Delivery options field.
    if (!d.options.empty()) d.command += " " + d.options;
    return d;
}

long incomingTag(const std::string& text) {
    // Needs "R", at least one digit, then a space: "R12 Pumpa" gives 12, while "R12" alone or "R
    // 5" gives -1.
    if (text.size() < 3 || text[0] != 'R') return -1;
    std::size_t end = 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end == 1 || end >= text.size() || text[end] != ' ') return -1;
    return std::stol(text.substr(1, end - 1));
}

}  // namespace soak
