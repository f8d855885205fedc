#include "units/send_outcome.h"

namespace {

bool startsWith(const Text& s, std::u16string_view prefix) {
    return s.size() >= prefix.size() && std::u16string_view(s).substr(0, prefix.size()) == prefix;
}

}  // namespace

void SendOutcome::see(const Text& line) {
    if (state_ != State::Waiting) return;
    if (startsWith(line, u"+CMGS:")) {
        referenceSeen_ = true;
    } else if (line == u"OK" && referenceSeen_) {
        state_ = State::Sent;
    } else if (line == u"ERROR" || startsWith(line, u"+CMS ERROR:") ||
               startsWith(line, u"+CME ERROR:")) {
        state_ = State::Failed;
        failure_ = line;
    }
}
