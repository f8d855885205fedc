// Restarts, a SIM that is not ready yet or asks for its PIN, and the lines a module says
// about them on its own.
#include <algorithm>
#include <utility>

#include "escape.h"
#include "modem.h"

namespace modem_sim {

namespace {

// The commands that need the SIM: all of the message service's.
constexpr std::string_view kSimCommands[] = {
    "+CMGF", "+CMGS", "+CMGR", "+CMGL", "+CMGD", "+CSCS",
    "+CSMP", "+CPMS", "+CSCA", "+CSMS", "+CNMI", "+CSDH",
};

constexpr int kCmeSimBusy = 14;
constexpr int kCmsSimPinRequired = 311;
constexpr int kCmsSimPukRequired = 316;

const char* form_name(Modem::RestartForm form) {
    switch (form) {
        case Modem::RestartForm::kSim800:
            return "sim800";
        case Modem::RestartForm::kQuectel:
            return "quectel";
        case Modem::RestartForm::kQuiet:
            return "quiet";
    }
    return "?";
}

std::string not_ready_note(Modem::Millis length) {
    return "not ready for " + std::to_string(length.count()) + " ms";
}

}  // namespace

std::vector<Modem::Event> Modem::restart(RestartForm form, Millis now) {
    now_ = std::max(now_, now);
    for (auto& line : reset_command_state()) trace(std::move(line));
    reset_profile();
    // Announcements it had not given are lost; the messages are stored. The network keeps
    // what it has not delivered.
    buffered_.clear();
    answering_until_ = now;
    memories_.fill(Memory::kSim);
    echo_ = true;  // a module powers up echoing, whatever ATZ comes back to
    deaf_ = true;
    sim_ = Sim::kNotReady;
    sms_ready_ = false;
    pin_given_ = false;
    steps_.clear();
    trace("restarted (" + std::string(form_name(form)) + ")");

    // Not ready for SMS from "RDY" on, for --not-ready's length or at least two lines' time.
    const Millis awake = now + kBootTime;
    const Millis not_ready{config_.not_ready_ms};
    const std::string note = not_ready.count() > 0 ? not_ready_note(not_ready) : "";
    const Millis sim_ready = awake + std::max(not_ready, 2 * kLineGap);
    const std::string pin = "+CPIN: SIM PIN";
    switch (form) {
        case RestartForm::kSim800:
            schedule({awake, StepKind::kWake, "RDY", note, {}});
            schedule({awake + kLineGap, StepKind::kSay, "+CFUN: 1", {}, {}});
            schedule({sim_ready, StepKind::kSimReady, "+CPIN: READY", {}, pin});
            schedule({sim_ready + kLineGap, StepKind::kSay, "Call Ready", {}, {}});
            schedule({sim_ready + 2 * kLineGap, StepKind::kSmsReady, "SMS Ready", "ready", {}});
            break;
        case RestartForm::kQuectel:
            schedule({awake, StepKind::kWake, "RDY", note, {}});
            schedule({sim_ready, StepKind::kSimReady, {}, {}, pin});
            schedule({sim_ready + kLineGap, StepKind::kSmsReady, "+QIND: SMS DONE", "ready", {}});
            break;
        case RestartForm::kQuiet:
            schedule({awake, StepKind::kWake, {}, note, {}});
            schedule({sim_ready, StepKind::kSimReady, {}, {}, {}});
            schedule({sim_ready, StepKind::kSmsReady, {}, "ready", {}});
            break;
    }
    return take_events();
}

std::vector<Modem::Event> Modem::begin_not_ready(Millis length, Millis now) {
    now_ = std::max(now_, now);
    // The phase takes the place of whatever readiness was on its way; a restart still
    // booting wakes all the same.
    std::erase_if(steps_, [](const Step& s) { return s.kind != StepKind::kWake; });
    sim_ = Sim::kNotReady;
    sms_ready_ = false;
    trace(not_ready_note(length));
    const Millis end = now + length;
    schedule({end, StepKind::kSimReady, "+CPIN: READY", {}, "+CPIN: SIM PIN"});
    schedule({end, StepKind::kSmsReady, "SMS Ready", "ready", {}});
    return take_events();
}

// As after three wrong PINs: the SIM is blocked until its PUK and a new PIN are given, and
// stays so across restarts. A module that is booting asks when its SIM would be ready.
std::vector<Modem::Event> Modem::ask_puk(Millis now) {
    now_ = std::max(now_, now);
    puk_required_ = true;
    trace("the SIM asks for its PUK");
    if (deaf_) return take_events();
    std::erase_if(steps_, [](const Step& s) { return s.kind != StepKind::kWake; });
    sim_ = Sim::kPukRequired;
    sms_ready_ = false;
    say("+CPIN: SIM PUK");
    return take_events();
}

std::vector<Modem::Event> Modem::advance(Millis now) {
    now_ = std::max(now_, now);
    while (!steps_.empty() && steps_.front().due <= now_) {
        const Step step = std::move(steps_.front());
        steps_.pop_front();
        run_step(step);
    }
    receive_due();
    return take_events();
}

std::optional<Modem::Millis> Modem::next_due() const {
    std::optional<Millis> next;
    if (!steps_.empty()) next = steps_.front().due;
    // An arrival that is due but waits (memory full, not ready) waits for something else.
    if (!network_.empty() && network_.front().due > now_ &&
        (!next || network_.front().due < *next)) {
        next = network_.front().due;
    }
    return next;
}

void Modem::schedule(Step step) {
    const auto at = std::upper_bound(steps_.begin(), steps_.end(), step.due,
                                     [](Millis due, const Step& s) { return due < s.due; });
    steps_.insert(at, std::move(step));
}

void Modem::run_step(const Step& step) {
    switch (step.kind) {
        case StepKind::kWake:
            deaf_ = false;
            break;
        case StepKind::kSay:
            break;
        case StepKind::kSimReady:
            if (puk_required_ || (config_.sim_pin && !pin_given_)) {
                // Nothing more comes until the PIN (or PUK) is given.
                sim_ = puk_required_ ? Sim::kPukRequired : Sim::kPinRequired;
                std::erase_if(steps_, [](const Step& s) { return s.kind != StepKind::kWake; });
                if (!step.pin_line.empty()) say(puk_required_ ? "+CPIN: SIM PUK" : step.pin_line);
                return;
            }
            sim_ = Sim::kReady;
            break;
        case StepKind::kSmsReady:
            sms_ready_ = true;
            break;
    }
    if (!step.line.empty()) say(step.line);
    if (!step.note.empty()) trace(step.note);
    // Messages that waited for the modem arrive now.
    if (step.kind == StepKind::kSmsReady) receive_due();
}

void Modem::say(const std::string& line) {
    events_.push_back({Event::Kind::kUnsolicited, "\r\n" + line + "\r\n"});
}

void Modem::unheard(std::string_view bytes) {
    trace("unheard while restarting: " + escape_bytes(bytes));
}

std::vector<Modem::Event> Modem::take_events() {
    if (config_.silent)
        std::erase_if(events_, [](const Event& e) { return e.kind != Event::Kind::kNote; });
    return std::exchange(events_, {});
}

// SMS commands wait for the SIM: a SIM asking for its PIN refuses them as TS 27.005 says, a
// SIM still starting as a busy one.
std::optional<Modem::Final> Modem::refusal(const Command& cmd) const {
    if (std::find(std::begin(kSimCommands), std::end(kSimCommands), cmd.name) ==
        std::end(kSimCommands)) {
        return std::nullopt;
    }
    if (sim_ == Sim::kPinRequired) return Final{FinalKind::kCmsError, kCmsSimPinRequired};
    if (sim_ == Sim::kPukRequired) return Final{FinalKind::kCmsError, kCmsSimPukRequired};
    if (sim_ == Sim::kNotReady || !sms_ready_) return cme_error(kCmeSimBusy);
    return std::nullopt;
}

// With AT+CMEE=1 or 2 the error's number (always the number), else a bare ERROR.
Modem::Final Modem::cme_error(int code) const {
    return error_mode_ > 0 ? Final{FinalKind::kCmeError, code} : Final{FinalKind::kError};
}

}  // namespace modem_sim
