// Basic commands, identification, the SIM and the board's output commands.
#include <algorithm>
#include <array>

#include "modem.h"

namespace modem_sim {

namespace {

// Fixed identification strings. basic_info joins the first three with spaces on one line.
// manufacturer, model, revision, serial and imsi each answer one of them as a single information
// line.
constexpr std::string_view kManufacturer = "PCSMS";
constexpr std::string_view kModel = "MODEM-SIM";
constexpr std::string_view kRevision = "1.0";
constexpr std::string_view kImei = "356938035643809";
constexpr std::string_view kImsi = "220011234567890";

// Each information line is framed by CR LF on both sides, so two calls give "\r\nA\r\n\r\nB\r\n".
void add_info(std::string& info, std::string_view text) {
    info += "\r\n";
    info += text;
    info += "\r\n";
}

// A basic command's value: "E" and "E0" both mean 0.
std::optional<int> basic_value(const Command& cmd, int highest) {
    // With no argument the value is 0, so "E" acts as "E0". Otherwise the whole argument text must
    // be a number from 0 to highest; "E2" with highest 1 gives nullopt, and the caller refuses the
    // command.
    if (cmd.args.empty()) return 0;
    return int_arg(Arg{cmd.args, false}, 0, highest);
}

// Only digits, from low to high of them: a PIN or a PUK.
bool digits(std::string_view text, std::size_t low, std::size_t high) {
    // The length is checked first, then every character must be an ASCII digit. With low 4 and
    // high 8, "1234" passes while "123" and "12a4" fail.
    return text.size() >= low && text.size() <= high &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int> single_int(const Command& cmd, int low, int high) {
    // Refused when the arguments cannot be split or there is not exactly one, so "1,2" fails
    // before any range check.
    const auto args = split_args(cmd.args);
    if (!args || args->size() != 1) return std::nullopt;
    return int_arg(args->front(), low, high);
}

}  // namespace

Modem::Final Modem::basic_echo(const Command& cmd, std::string& /*info*/) {
    const auto value = basic_value(cmd, 1);
    if (!value) return {FinalKind::kError};
    // Either 0 or 1 is accepted; only 1 turns echo on.
    echo_ = *value == 1;
    return {};
}

Modem::Final Modem::basic_ok(const Command& /*cmd*/, std::string& /*info*/) {
    // A default Final is kOk with code 0, the plain OK every handler here returns on success.
    return {};
}

// Only verbose result codes are spoken here: V1 (or V) is fine, V0 is refused.
Modem::Final Modem::basic_verbose(const Command& cmd, std::string& /*info*/) {
    return cmd.args == "1" ? Final{} : Final{FinalKind::kError};
}

// Result codes cannot be switched off: Q0 (or Q) is fine, Q1 is refused.
Modem::Final Modem::basic_quiet(const Command& cmd, std::string& /*info*/) {
    // With highest 0, only an empty argument or 0 passes, so Q1 fails the range check.
    return basic_value(cmd, 0) ? Final{} : Final{FinalKind::kError};
}

Modem::Final Modem::basic_reset(const Command& cmd, std::string& /*info*/) {
    // ATZ takes only 0. reset_profile puts back the settings ModemConfig gives for ATZ, such as
    // echo and the character set, before the OK.
    if (!basic_value(cmd, 0)) return {FinalKind::kError};
    reset_profile();
    return {};
}

Modem::Final Modem::basic_info(const Command& cmd, std::string& info) {
    // Any value from 0 to 9 gives the same single line, "PCSMS MODEM-SIM 1.0".
    if (!basic_value(cmd, 9)) return {FinalKind::kError};
    add_info(info,
             std::string(kManufacturer) + " " + std::string(kModel) + " " + std::string(kRevision));
    return {};
}

Modem::Final Modem::s_register(const Command& cmd, std::string& info) {
    // Only the read form answers, and it always answers "000". Every other form, whatever register
    // or value it names, gets a plain OK and changes nothing.
    if (cmd.form == CommandForm::kRead) add_info(info, "000");
    return {};
}

Modem::Final Modem::manufacturer(const Command& cmd, std::string& info) {
    // The test form gets OK with no information line, and set or read forms are refused. model,
    // revision, serial and imsi below follow the same pattern.
    if (cmd.form == CommandForm::kTest) return {};
    if (cmd.form != CommandForm::kAction) return {FinalKind::kError};
    add_info(info, kManufacturer);
    return {};
}

Modem::Final Modem::model(const Command& cmd, std::string& info) {
    if (cmd.form == CommandForm::kTest) return {};
    if (cmd.form != CommandForm::kAction) return {FinalKind::kError};
    add_info(info, kModel);
    return {};
}

Modem::Final Modem::revision(const Command& cmd, std::string& info) {
    if (cmd.form == CommandForm::kTest) return {};
    if (cmd.form != CommandForm::kAction) return {FinalKind::kError};
    add_info(info, kRevision);
    return {};
}

Modem::Final Modem::serial(const Command& cmd, std::string& info) {
    if (cmd.form == CommandForm::kTest) return {};
    if (cmd.form != CommandForm::kAction) return {FinalKind::kError};
    add_info(info, kImei);
    return {};
}

Modem::Final Modem::imsi(const Command& cmd, std::string& info) {
    if (cmd.form == CommandForm::kTest) return {};
    if (cmd.form != CommandForm::kAction) return {FinalKind::kError};
    add_info(info, kImsi);
    return {};
}

// The SIM's state. A PIN (4 to 8 digits, any) is checked only while the SIM asks for one, a
// PUK (8 digits, any) with the new PIN only while it asks for that; the SIM is then ready at
// once and SMS a moment later, as after a not-ready phase.
Modem::Final Modem::pin(const Command& cmd, std::string& info) {
    switch (cmd.form) {
        case CommandForm::kTest:
            return {};
        case CommandForm::kRead:
            add_info(info, sim_ == Sim::kReady         ? "+CPIN: READY"
                           : sim_ == Sim::kNotReady    ? "+CPIN: NOT READY"
                           : sim_ == Sim::kPukRequired ? "+CPIN: SIM PUK"
                                                       : "+CPIN: SIM PIN");
            return {};
        case CommandForm::kSet: {
            if (sim_ == Sim::kNotReady) return cme_error(14);  // SIM busy
            // While the SIM is ready, any set form is accepted before its arguments are looked at,
            // even a malformed one, and nothing changes.
            if (sim_ == Sim::kReady) return {};
            const auto args = split_args(cmd.args);
            // One or two arguments are allowed. While a PIN is asked, only the first is checked
            // and a second is ignored.
            if (!args || args->empty() || args->size() > 2) return {FinalKind::kError};
            if (sim_ == Sim::kPukRequired) {
                if (args->size() != 2) return cme_error(12);  // SIM PUK required
                if (!digits(args->front().text, 8, 8) || !digits((*args)[1].text, 4, 8)) {
                    return cme_error(16);  // incorrect password
                }
                // Clearing this stops later restarts from asking for the PUK again.
                puk_required_ = false;
            } else if (!digits(args->front().text, 4, 8)) {
                return cme_error(16);
            }
            pin_given_ = true;
            // The SIM passes through kNotReady, so SMS commands stay refused until advance() runs
            // the two steps. "+CPIN: READY" is due now and "SMS Ready" kLineGap later; a PIN given
            // at 1000 ms gives lines at 1000 and 1200 ms.
            sim_ = Sim::kNotReady;
            schedule({now_, StepKind::kSimReady, "+CPIN: READY", {}, {}});
            schedule({now_ + kLineGap, StepKind::kSmsReady, "SMS Ready", "ready", {}});
            return {};
        }
        case CommandForm::kAction:
            break;
    }
    return {FinalKind::kError};
}

// The radio is always on; AT+CFUN=<n> is accepted and changes nothing.
Modem::Final Modem::functionality(const Command& cmd, std::string& info) {
    switch (cmd.form) {
        case CommandForm::kTest:
            add_info(info, "+CFUN: (0,1,4),(0,1)");
            return {};
        case CommandForm::kRead:
            add_info(info, "+CFUN: 1");
            return {};
        case CommandForm::kSet: {
            const auto args = split_args(cmd.args);
            if (!args || args->empty() || args->size() > 2) return {FinalKind::kError};
            // Only the first argument is range checked; an optional second is not looked at, and
            // nothing is stored.
            if (!int_arg(args->front(), 0, 127)) return {FinalKind::kError};
            return {};
        }
        case CommandForm::kAction:
            break;
    }
    return {FinalKind::kError};
}

Modem::Final Modem::battery(const Command& cmd, std::string& info) {
    if (cmd.form == CommandForm::kTest) return {};
    if (cmd.form != CommandForm::kAction) return {FinalKind::kError};
    // A fixed answer that no state of the modem changes.
    add_info(info, "+CBC: 0,100");
    return {};
}

Modem::Final Modem::error_mode(const Command& cmd, std::string& info) {
    switch (cmd.form) {
        case CommandForm::kTest:
            add_info(info, "+CMEE: (0-2)");
            return {};
        case CommandForm::kRead:
            add_info(info, "+CMEE: " + std::to_string(error_mode_));
            return {};
        case CommandForm::kSet: {
            // Exactly one integer from 0 to 2 is accepted. The read form gives the stored value
            // back.
            const auto mode = single_int(cmd, 0, 2);
            if (!mode) return {FinalKind::kError};
            error_mode_ = *mode;
            return {};
        }
        case CommandForm::kAction:
            break;
    }
    return {FinalKind::kError};
}

Modem::Final Modem::charset(const Command& cmd, std::string& info) {
    switch (cmd.form) {
        case CommandForm::kTest: {
            std::string list;
            // Built from config_.charsets in their order, each name quoted and comma separated:
            // sets A then B give +CSCS: ("A","B"), and an empty list gives +CSCS: ().
            for (Charset c : config_.charsets)
                list += (list.empty() ? "\"" : ",\"") + std::string(charset_name(c)) + "\"";
            add_info(info, "+CSCS: (" + list + ")");
            return {};
        }
        case CommandForm::kRead:
            add_info(info, "+CSCS: \"" + std::string(charset_name(charset_)) + "\"");
            return {};
        case CommandForm::kSet: {
            const auto args = split_args(cmd.args);
            if (!args || args->size() != 1) return {FinalKind::kError};
            // A set this module cannot do is refused like an unknown one.
            const auto chosen = charset_from_name(args->front().text);
            const bool supported =
                chosen && std::ranges::find(config_.charsets, *chosen) != config_.charsets.end();
            if (!supported) return {FinalKind::kError};
            // charset_ changes only when the name is known and listed; a refused set keeps the
            // previous choice.
            charset_ = *chosen;
            return {};
        }
        case CommandForm::kAction:
            break;
    }
    return {FinalKind::kError};
}

Modem::Final Modem::all_outputs_on(const Command& cmd, std::string& /*info*/) {
    if (cmd.form != CommandForm::kAction) return {FinalKind::kError};
    // All kOutputs bits are set. The change goes to the trace but gives no information line.
    outputs_.set();
    trace("outputs: " + outputs_text());
    return {};
}

Modem::Final Modem::all_outputs_off(const Command& cmd, std::string& /*info*/) {
    if (cmd.form != CommandForm::kAction) return {FinalKind::kError};
    outputs_.reset();
    trace("outputs: " + outputs_text());
    return {};
}

Modem::Final Modem::report_outputs(const Command& cmd, std::string& info) {
    if (cmd.form != CommandForm::kAction) return {FinalKind::kError};
    // outputs_text reads output 1 first, so outputs 1 and 8 on give "+AOR: 10000001".
    add_info(info, "+AOR: " + outputs_text());
    return {};
}

// "+O<n>H" switches output n (1 to 8) on, "+O<n>L" off.
Modem::Final Modem::switch_output(const Command& cmd, std::string& /*info*/) {
    if (cmd.form != CommandForm::kAction) return {FinalKind::kError};
    // The name is "+O", the digits, then H or L: substr(2, size - 3) drops the two leading
    // characters and the last one. "+O12H" gives "12", which the range check below refuses as
    // above kOutputs.
    const std::string digits = cmd.name.substr(2, cmd.name.size() - 3);
    const auto n = int_arg(Arg{digits, false}, 1, kOutputs);
    if (!n) return {FinalKind::kError};
    // Bit n - 1 holds output n. A final 'H' turns it on and any other letter turns it off.
    outputs_.set(*n - 1, cmd.name.back() == 'H');
    trace("outputs: " + outputs_text());
    return {};
}

}  // namespace modem_sim
