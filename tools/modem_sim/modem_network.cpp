// The network as the module sees it: signal, registration (AT+CREG, and AT+CEREG on an LTE
// module), the operator, and the changes the control channel makes to them.
#include <algorithm>

#include "modem.h"

namespace modem_sim {

namespace {

// The cell the module is registered in: location area and cell of the 2G network, tracking
// area and E-UTRAN cell (28 bits) of the LTE one, which names its access technology too.
constexpr std::string_view kCell = "\"1F4A\",\"0C2B\"";
constexpr std::string_view kEpsCell = "\"1F4A\",\"01A2B3C\",7";
constexpr std::string_view kHomeNetwork = "22001";  // the IMSI's first five digits
constexpr int kEutran = 7;                          // <AcT> of AT+COPS

void add_info(std::string& info, std::string_view text) {
    info += "\r\n";
    info += text;
    info += "\r\n";
}

std::optional<int> single_int(const Command& cmd, int low, int high) {
    const auto args = split_args(cmd.args);
    if (!args || args->size() != 1) return std::nullopt;
    return int_arg(args->front(), low, high);
}

}  // namespace

// The cell, for mode 2 of AT+CREG or AT+CEREG; only while registered.
std::string Modem::cell(bool eps) const {
    if (!is_registered(registration_)) return {};
    return "," + std::string(eps ? kEpsCell : kCell);
}

Modem::Final Modem::signal(const Command& cmd, std::string& info) {
    if (cmd.form == CommandForm::kTest) {
        add_info(info, "+CSQ: (0-31,99),(0-7,99)");
        return {};
    }
    if (cmd.form != CommandForm::kAction) return {FinalKind::kError};
    // The bit error rate is known while the level is.
    const int ber = signal_ == kUnknownSignal ? 99 : 0;
    add_info(info, "+CSQ: " + std::to_string(signal_) + "," + std::to_string(ber));
    return {};
}

// AT+CREG=<n>: 1 announces each change of registration as +CREG: <stat>, 2 with the cell.
Modem::Final Modem::registration(const Command& cmd, std::string& info) {
    switch (cmd.form) {
        case CommandForm::kTest:
            add_info(info, "+CREG: (0-2)");
            return {};
        case CommandForm::kRead: {
            const int stat = static_cast<int>(registration_);
            add_info(info, "+CREG: " + std::to_string(registration_mode_) + "," +
                               std::to_string(stat) + (registration_mode_ == 2 ? cell(false) : ""));
            return {};
        }
        case CommandForm::kSet: {
            const auto mode = single_int(cmd, 0, 2);
            if (!mode) return {FinalKind::kError};
            registration_mode_ = *mode;
            return {};
        }
        case CommandForm::kAction:
            break;
    }
    return {FinalKind::kError};
}

// AT+CEREG, the LTE network's registration, which here is the same as AT+CREG's; a 2G module
// such as the SIM800 has no such command.
Modem::Final Modem::eps_registration(const Command& cmd, std::string& info) {
    if (!config_.lte) return {FinalKind::kError};
    switch (cmd.form) {
        case CommandForm::kTest:
            add_info(info, "+CEREG: (0-2)");
            return {};
        case CommandForm::kRead: {
            const int stat = static_cast<int>(registration_);
            add_info(info, "+CEREG: " + std::to_string(eps_registration_mode_) + "," +
                               std::to_string(stat) +
                               (eps_registration_mode_ == 2 ? cell(true) : ""));
            return {};
        }
        case CommandForm::kSet: {
            const auto mode = single_int(cmd, 0, 2);
            if (!mode) return {FinalKind::kError};
            eps_registration_mode_ = *mode;
            return {};
        }
        case CommandForm::kAction:
            break;
    }
    return {FinalKind::kError};
}

// Automatic selection (<mode> 0) and the long name; no name while not registered. An LTE
// module adds the access technology.
Modem::Final Modem::operator_info(const Command& cmd, std::string& info) {
    const std::string name = "\"" + to_charset(operator_name_) + "\"";
    const std::string technology = config_.lte ? "," + std::to_string(kEutran) : "";
    switch (cmd.form) {
        case CommandForm::kTest:
            add_info(info, "+COPS: (2," + name + "," + name + ",\"" + std::string(kHomeNetwork) +
                               "\"" + technology + "),,(0-4),(0-2)");
            return {};
        case CommandForm::kRead:
            add_info(info, is_registered(registration_) ? "+COPS: 0,0," + name + technology
                                                        : std::string("+COPS: 0"));
            return {};
        case CommandForm::kSet:
            return {};
        case CommandForm::kAction:
            break;
    }
    return {FinalKind::kError};
}

std::vector<Modem::Event> Modem::change_network(const NetworkChange& change, Millis now) {
    now_ = std::max(now_, now);
    if (change.signal) {
        if (*change.signal == kUnknownSignal && signal_ != kUnknownSignal) {
            signal_before_loss_ = signal_;
        }
        signal_ = *change.signal;
    }
    if (change.signal_back && signal_ == kUnknownSignal) signal_ = signal_before_loss_;
    if (change.operator_name) operator_name_ = *change.operator_name;
    if (change.registration && *change.registration != registration_) {
        registration_ = *change.registration;
        announce_registration();
    }
    std::string note = "network: " + std::string(registration_name(registration_));
    if (is_registered(registration_)) note += " on \"" + operator_name_ + "\"";
    trace(note + " (signal " + std::to_string(signal_) + ")");
    receive_due();  // what waited for the network comes now
    return take_events();
}

// +CREG: <stat>[,<lac>,<ci>], and +CEREG: on an LTE module, as their <n> asks; between whole
// answers, as any unsolicited line.
void Modem::announce_registration() {
    const std::string stat = std::to_string(static_cast<int>(registration_));
    if (registration_mode_ > 0) {
        announce("+CREG: " + stat + (registration_mode_ == 2 ? cell(false) : ""));
    }
    if (config_.lte && eps_registration_mode_ > 0) {
        announce("+CEREG: " + stat + (eps_registration_mode_ == 2 ? cell(true) : ""));
    }
}

}  // namespace modem_sim
