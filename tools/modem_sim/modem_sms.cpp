// The SMS commands other than AT+CMGS: message memory, settings of the message service.
#include <algorithm>

#include "charset.h"
#include "escape.h"
#include "modem.h"
#include "pdu.h"

namespace modem_sim {

namespace {

constexpr int kInternationalType = 145;
constexpr int kNationalType = 129;

void add_info(std::string& info, std::string_view text) {
    info += "\r\n";
    info += text;
    info += "\r\n";
}

std::string counts(const MessageStore& store) {
    return std::to_string(store.used()) + "," + std::to_string(store.capacity());
}

// "0-2" for a run of values, "1" or "0,2" otherwise.
std::string value_list(const std::vector<int>& values) {
    if (values.size() > 2 &&
        values.back() - values.front() + 1 == static_cast<int>(values.size())) {
        return std::to_string(values.front()) + "-" + std::to_string(values.back());
    }
    std::string out;
    for (int v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
}

}  // namespace

// A received message: "<stat>","<oa>",,"<scts>", and with AT+CSDH=1 the sender type and the
// text length; AT+CMGR also the PDU details. A message to send (TS 27.005 text mode, SMS-SUBMIT)
// has no time stamp: "<stat>","<da>",, in a listing (empty alpha and time stamp),
// "<stat>","<da>" when read, and with AT+CSDH=1 "<stat>","<da>",,<toda>,<fo>,<pid>,<dcs>,<vp>,...
// The length is the user data length of the text: septets of a GSM message, octets of a UCS2
// or 8-bit one. A part of a long message shows its own text, its <fo> with the header
// indicator.
std::string Modem::message_header(const StoredMessage& m, bool listing) const {
    const bool to_send = is_outgoing(m.status);
    std::string header =
        "\"" + std::string(status_name(m.status)) + "\",\"" + to_charset(m.number) + "\"";
    if (!to_send) {
        header += ",,\"" + m.timestamp + "\"";
    } else if (listing) {
        header += ",,";
    } else if (show_header_) {
        header += ",";
    }
    if (!show_header_) return header;
    const int type = m.number.starts_with('+') ? kInternationalType : kNationalType;
    const std::string length = std::to_string(text_length(m));
    if (listing) return header + "," + std::to_string(type) + "," + length;
    const int centre_type = service_centre_.starts_with('+') ? kInternationalType : kNationalType;
    const std::string coding =
        std::to_string(first_octet(m)) + ",0," + std::to_string(dcs_of(stored_alphabet(m)));
    const std::string details =
        to_send ? coding + "," + std::to_string(kStoredSubmitValidity) : coding;
    return header + "," + std::to_string(type) + "," + details + ",\"" +
           to_charset(service_centre_) + "\"," + std::to_string(centre_type) + "," + length;
}

// A UCS2 message shows the hex of its octets whatever the character set, as modems do, and
// 8-bit data the hex of its octets; the character set only applies to a GSM one.
std::string Modem::message_text(const StoredMessage& m) const {
    switch (stored_alphabet(m)) {
        case Alphabet::kUcs2:
            return to_hex(ucs2_encode(utf8_decode(m.text)));
        case Alphabet::kEightBit:
            return m.text;
        case Alphabet::kGsm7:
            break;
    }
    return to_charset(m.text);
}

// A status report reads as <stat>,<fo>,<mr>,<ra>,<tora>,<scts>,<dt>,<st>, on one line.
std::string Modem::text_entry(const StoredMessage& m, bool listing) const {
    if (m.report)
        return "\"" + std::string(status_name(m.status)) + "\"," + report_fields(*m.report);
    return message_header(m, listing) + "\r\n" + message_text(m);
}

void Modem::note_sent(const SubmitPdu& message) {
    const std::string to = "\"" + escape_bytes(message.number) + "\"";
    const std::string failed = config_.fail_send ? " failed" : "";
    // 8-bit data is no text to keep; a full memory does not stop the send.
    const bool keep =
        config_.keep_sent && !config_.fail_send && message.alphabet != Alphabet::kEightBit;
    const auto part = read_header(message.header).part;
    if (!part) {
        trace("SMS to " + to + failed + ": " + escape_bytes(message.text));
        // A text longer than one SMS (text mode takes one) is not kept.
        if (keep && fits_single_sms(message.text)) {
            memory(memories_[1]).add({MessageStatus::kStoSent, message.number, {}, message.text});
        }
        return;
    }
    const std::string name = "SMS part " + std::to_string(part->number) + "/" +
                             std::to_string(part->count) + " (ref " +
                             std::to_string(part->reference) + ") to " + to;
    if (config_.fail_send) {
        trace(name + failed + ": " + escape_bytes(message.text));
        return;
    }
    const PartJoiner::Result joined = joiner_.add(message.number, *part, message.text);
    if (joined.outcome == PartJoiner::Outcome::kDuplicate) {
        trace(name + ": duplicate");  // and not kept again
        return;
    }
    trace(name + ": " + escape_bytes(message.text));
    if (joined.outcome == PartJoiner::Outcome::kComplete) {
        trace("SMS to " + to + ": " + escape_bytes(joined.whole));
    }
    // Each part is kept as it went, its header with it, as a phone keeps the parts of a long
    // message it sent.
    if (keep) {
        memory(memories_[1])
            .add({MessageStatus::kStoSent,
                  message.number,
                  {},
                  message.text,
                  message.alphabet,
                  message.header});
    }
}

bool Modem::keep_full(const SubmitPdu& message) {
    const bool kept = config_.keep_sent && !config_.fail_send &&
                      message.alphabet != Alphabet::kEightBit &&
                      (read_header(message.header).part || fits_single_sms(message.text));
    return kept && memory(memories_[1]).full();
}

Modem::Final Modem::read_message(const Command& cmd, std::string& info) {
    if (cmd.form == CommandForm::kTest) return {};
    if (cmd.form != CommandForm::kSet) return {FinalKind::kError};
    const auto args = split_args(cmd.args);
    if (!args || args->size() != 1) return {FinalKind::kError};
    const auto index = int_arg(args->front(), 0, 999);
    if (!index) return {FinalKind::kError};
    StoredMessage* message = memory(memories_[0]).at(*index);
    if (!message) return {FinalKind::kCmsError, 321};
    if (text_mode_) {
        add_info(info, "+CMGR: " + text_entry(*message, false));
    } else {
        const EncodedPdu pdu = encode_stored(*message, service_centre_);
        add_info(info, "+CMGR: " + std::to_string(static_cast<int>(message->status)) + ",," +
                           std::to_string(pdu.tpdu_length) + "\r\n" + pdu.hex);
    }
    if (message->status == MessageStatus::kRecUnread) message->status = MessageStatus::kRecRead;
    return {};
}

Modem::Final Modem::list_messages(const Command& cmd, std::string& info) {
    if (cmd.form == CommandForm::kTest) {
        add_info(info, text_mode_ ? "+CMGL: (\"REC UNREAD\",\"REC READ\",\"STO UNSENT\","
                                    "\"STO SENT\",\"ALL\")"
                                  : "+CMGL: (0-4)");
        return {};
    }
    if (cmd.form != CommandForm::kSet && cmd.form != CommandForm::kAction) {
        return {FinalKind::kError};
    }
    const auto args = split_args(cmd.args);
    if (!args || args->size() > 1) return {FinalKind::kError};
    // Without an argument only unread messages are listed.
    MessageStatus wanted = MessageStatus::kRecUnread;
    bool all = false;
    if (!args->empty()) {
        const Arg& arg = args->front();
        if (text_mode_) {
            if (!arg.quoted) return {FinalKind::kCmsError, 305};
            const auto status = status_from_name(arg.text);
            all = !status;
            if (status) {
                wanted = *status;
            } else if (arg.text != "ALL" && arg.text != "all") {
                return {FinalKind::kCmsError, 305};
            }
        } else {
            const auto stat = int_arg(arg, 0, 4);
            if (!stat) return {FinalKind::kCmsError, 304};
            all = *stat == 4;
            if (!all) wanted = static_cast<MessageStatus>(*stat);
        }
    }
    std::string lines;
    MessageStore& store = memory(memories_[0]);
    for (int index : store.used_indexes()) {
        StoredMessage& message = *store.at(index);
        if (!all && message.status != wanted) continue;
        if (!lines.empty()) lines += "\r\n";
        const std::string prefix = "+CMGL: " + std::to_string(index) + ",";
        if (text_mode_) {
            lines += prefix + text_entry(message, true);
        } else {
            const EncodedPdu pdu = encode_stored(message, service_centre_);
            lines += prefix + std::to_string(static_cast<int>(message.status)) + ",," +
                     std::to_string(pdu.tpdu_length) + "\r\n" + pdu.hex;
        }
        if (message.status == MessageStatus::kRecUnread) message.status = MessageStatus::kRecRead;
    }
    if (!lines.empty()) add_info(info, lines);
    return {};
}

Modem::Final Modem::delete_message(const Command& cmd, std::string& info) {
    MessageStore& store = memory(memories_[0]);
    if (cmd.form == CommandForm::kTest) {
        std::string used;
        for (int index : store.used_indexes()) {
            used += (used.empty() ? "" : ",") + std::to_string(index);
        }
        add_info(info, "+CMGD: (" + used + "),(0-4)");
        return {};
    }
    if (cmd.form != CommandForm::kSet) return {FinalKind::kError};
    const auto args = split_args(cmd.args);
    if (!args || args->empty() || args->size() > 2) return {FinalKind::kError};
    const auto index = int_arg(args->front(), 0, 999);
    const auto flag = args->size() == 2 ? int_arg((*args)[1], 0, 4) : std::optional<int>(0);
    if (!index || !flag) return {FinalKind::kError};
    if (*flag > 0) {
        store.erase_by_flag(*flag);
    } else if (store.valid_index(*index)) {
        store.erase(*index);
    } else {
        return {FinalKind::kCmsError, 321};
    }
    retry_network();  // a message waiting for a free slot may find one
    return {};
}

// "SM", the SIM's memory, with store_me "ME", the phone's, and "SR", the status reports:
// AT+CMGR, AT+CMGL and AT+CMGD use the first memory chosen, kept copies of messages sent go to
// the second. Arriving messages go to "SM", or with store_me to "ME" whatever is chosen.
// Status reports can only be read and deleted, so "SR" is only taken first.
Modem::Final Modem::storage(const Command& cmd, std::string& info) {
    const auto name = [](Memory m) {
        return m == Memory::kSim ? "\"SM\"" : m == Memory::kPhone ? "\"ME\"" : "\"SR\"";
    };
    switch (cmd.form) {
        case CommandForm::kTest: {
            const std::string names = config_.store_me ? "\"SM\",\"ME\"" : "\"SM\"";
            add_info(info, "+CPMS: (" + names + ",\"SR\"),(" + names + "),(" + names + ")");
            return {};
        }
        case CommandForm::kRead: {
            std::string line = "+CPMS: ";
            for (std::size_t i = 0; i < memories_.size(); ++i) {
                line += (i ? "," : "") + std::string(name(memories_[i])) + "," +
                        counts(memory(memories_[i]));
            }
            add_info(info, line);
            return {};
        }
        case CommandForm::kSet: {
            const auto args = split_args(cmd.args);
            if (!args || args->empty() || args->size() > memories_.size()) {
                return {FinalKind::kError};
            }
            auto chosen = memories_;
            for (std::size_t i = 0; i < args->size(); ++i) {
                const std::string& text = (*args)[i].text;
                if (text == "SM" || text == "sm") {
                    chosen[i] = Memory::kSim;
                } else if (config_.store_me && (text == "ME" || text == "me")) {
                    chosen[i] = Memory::kPhone;
                } else if (i == 0 && (text == "SR" || text == "sr")) {
                    chosen[i] = Memory::kReports;
                } else if (!text.empty() || i == 0) {  // a memory left out keeps its choice
                    return {FinalKind::kCmsError, 302};
                }
            }
            memories_ = chosen;
            std::string line = "+CPMS: ";
            for (std::size_t i = 0; i < memories_.size(); ++i) {
                line += (i ? "," : "") + counts(memory(memories_[i]));
            }
            add_info(info, line);
            return {};
        }
        case CommandForm::kAction:
            break;
    }
    return {FinalKind::kError};
}

Modem::Final Modem::message_format(const Command& cmd, std::string& info) {
    switch (cmd.form) {
        case CommandForm::kTest:
            add_info(info, "+CMGF: (0,1)");
            return {};
        case CommandForm::kRead:
            add_info(info, text_mode_ ? "+CMGF: 1" : "+CMGF: 0");
            return {};
        case CommandForm::kSet: {
            const auto args = split_args(cmd.args);
            if (!args || args->size() != 1) return {FinalKind::kError};
            const auto mode = int_arg(args->front(), 0, 1);
            if (!mode) return {FinalKind::kError};
            text_mode_ = *mode == 1;
            return {};
        }
        case CommandForm::kAction:
            break;
    }
    return {FinalKind::kError};
}

Modem::Final Modem::message_service(const Command& cmd, std::string& info) {
    switch (cmd.form) {
        case CommandForm::kTest:
            add_info(info, "+CSMS: (0,1)");
            return {};
        case CommandForm::kRead:
            add_info(info, "+CSMS: " + std::to_string(message_service_) + ",1,1,1");
            return {};
        case CommandForm::kSet: {
            const auto args = split_args(cmd.args);
            const auto service =
                args && args->size() == 1 ? int_arg(args->front(), 0, 1) : std::nullopt;
            if (!service) return {FinalKind::kError};
            message_service_ = *service;
            add_info(info, "+CSMS: 1,1,1");
            return {};
        }
        case CommandForm::kAction:
            break;
    }
    return {FinalKind::kError};
}

Modem::Final Modem::service_centre(const Command& cmd, std::string& info) {
    switch (cmd.form) {
        case CommandForm::kTest:
            return {};
        case CommandForm::kRead: {
            const bool international = service_centre_.starts_with('+');
            add_info(info, "+CSCA: \"" + to_charset(service_centre_) + "\"," +
                               std::to_string(international ? kInternationalType : kNationalType));
            return {};
        }
        case CommandForm::kSet: {
            const auto args = split_args(cmd.args);
            if (!args || args->empty() || args->size() > 2 || !args->front().quoted) {
                return {FinalKind::kError};
            }
            const auto number = from_charset(args->front().text);
            if (!number) return {FinalKind::kError};
            service_centre_ = *number;
            return {};
        }
        case CommandForm::kAction:
            break;
    }
    return {FinalKind::kError};
}

// AT+CNMI=<mode>,<mt>,<bm>,<ds>,<bfr>: <mode> and <mt> say how arriving messages are
// announced (modem_receive.cpp); the others are kept and shown. A value left out is 0.
Modem::Final Modem::indications(const Command& cmd, std::string& info) {
    if (!config_.cnmi) return {FinalKind::kError};  // a module without the command
    switch (cmd.form) {
        case CommandForm::kTest:
            add_info(info,
                     "+CNMI: (" + value_list(config_.cnmi_modes) + "),(0-3),(0,2),(0-2),(0,1)");
            return {};
        case CommandForm::kRead: {
            std::string values;
            for (int v : indications_) values += (values.empty() ? "" : ",") + std::to_string(v);
            add_info(info, "+CNMI: " + values);
            return {};
        }
        case CommandForm::kSet: {
            static constexpr int kHighest[] = {2, 3, 2, 2, 1};  // as the test form lists them
            const auto args = split_args(cmd.args);
            if (!args || args->empty() || args->size() > indications_.size()) {
                return {FinalKind::kError};
            }
            std::array<int, 5> values{};
            for (std::size_t i = 0; i < args->size(); ++i) {
                if ((*args)[i].text.empty()) continue;
                const auto v = int_arg((*args)[i], 0, kHighest[i]);
                if (!v) return {FinalKind::kCmsError, 303};
                values[i] = *v;
            }
            const bool mode_taken =
                std::ranges::find(config_.cnmi_modes, values[0]) != config_.cnmi_modes.end();
            if (!mode_taken || values[2] == 1) {  // <bm> is 0 or 2
                return {FinalKind::kCmsError, 303};
            }
            indications_ = values;
            return {};
        }
        case CommandForm::kAction:
            break;
    }
    return {FinalKind::kError};
}

// AT+CSMP=<fo>,<vp>,<pid>,<dcs>: a value left out keeps what it was. Only <dcs> matters
// here: it says whether a text mode body is text or the hex of its octets.
Modem::Final Modem::text_parameters(const Command& cmd, std::string& info) {
    switch (cmd.form) {
        case CommandForm::kTest:
            return {};
        case CommandForm::kSet: {
            const auto args = split_args(cmd.args);
            if (!args || args->empty() || args->size() > text_parameters_.size()) {
                return {FinalKind::kError};
            }
            auto values = text_parameters_;
            for (std::size_t i = 0; i < args->size(); ++i) {
                if ((*args)[i].text.empty()) continue;
                const auto value = int_arg((*args)[i], 0, 255);
                if (!value) return {FinalKind::kCmsError, 305};
                values[i] = *value;
            }
            text_parameters_ = values;
            return {};
        }
        case CommandForm::kRead: {
            std::string values;
            for (int value : text_parameters_) {
                values += (values.empty() ? "" : ",") + std::to_string(value);
            }
            add_info(info, "+CSMP: " + values);
            return {};
        }
        case CommandForm::kAction:
            break;
    }
    return {FinalKind::kError};
}

// No call is ever up; hanging up is always fine.
Modem::Final Modem::hang_up(const Command& cmd, std::string& /*info*/) {
    if (cmd.form == CommandForm::kTest || cmd.form == CommandForm::kAction) return {};
    return {FinalKind::kError};
}

Modem::Final Modem::show_header(const Command& cmd, std::string& info) {
    switch (cmd.form) {
        case CommandForm::kTest:
            add_info(info, "+CSDH: (0,1)");
            return {};
        case CommandForm::kRead:
            add_info(info, show_header_ ? "+CSDH: 1" : "+CSDH: 0");
            return {};
        case CommandForm::kSet: {
            const auto args = split_args(cmd.args);
            const auto show =
                args && args->size() == 1 ? int_arg(args->front(), 0, 1) : std::nullopt;
            if (!show) return {FinalKind::kError};
            show_header_ = *show == 1;
            return {};
        }
        case CommandForm::kAction:
            break;
    }
    return {FinalKind::kError};
}

}  // namespace modem_sim
