// Messages from the network: deliveries, the memory they go to, and how the modem tells its
// client about them, as AT+CNMI says.
#include <algorithm>

#include "escape.h"
#include "inbox_file.h"
#include "modem.h"
#include "pdu.h"

namespace modem_sim {

namespace {

// `SMS from "+381641234567"`, or `SMS part 2/3 (ref 7) from "+381641234567"`, or
// `report for 7 to "+381641234567"`, for the trace.
std::string arrival_name(const StoredMessage& part) {
    if (part.report) return report_name(part.report->reference, part.report->recipient);
    const std::string from = "from \"" + escape_bytes(part.number) + "\"";
    const auto concatenation = read_header(part.header).part;
    if (!concatenation) return "SMS " + from;
    return "SMS part " + std::to_string(concatenation->number) + "/" +
           std::to_string(concatenation->count) + " (ref " +
           std::to_string(concatenation->reference) + ") " + from;
}

// What it says: the message's text, or the report's status.
std::string arrival_text(const StoredMessage& part) {
    return part.report ? status_words(part.report->status) : escape_bytes(part.text);
}

}  // namespace

std::string report_name(int reference, std::string_view recipient) {
    return "report for " + std::to_string(reference) + " to \"" + escape_bytes(recipient) + "\"";
}

std::vector<Modem::Event> Modem::receive(const Delivery& delivery, Millis now) {
    now_ = std::max(now_, now);
    const int reference = delivery.reference.value_or(next_incoming_reference_);
    const auto parts = message_parts(delivery.message, reference, delivery.reference16);
    if (parts.size() > 1 && !delivery.reference) ++next_incoming_reference_;
    for (int number : delivery.order) {
        const StoredMessage& part = parts.at(static_cast<std::size_t>(number - 1));
        if (std::ranges::find(delivery.held, number) != delivery.held.end()) {
            trace(arrival_name(part) + " held back until release: " + escape_bytes(part.text));
            held_back_.push_back(part);
        } else {
            enter_network({now_ + kNetworkDelay, part, {}});
        }
    }
    return take_events();
}

std::vector<Modem::Event> Modem::release(Millis now) {
    now_ = std::max(now_, now);
    for (auto& part : held_back_) enter_network({now_ + kNetworkDelay, std::move(part), {}});
    held_back_.clear();
    return take_events();
}

void Modem::enter_network(Arrival arrival) {
    const auto at =
        std::upper_bound(network_.begin(), network_.end(), arrival.due,
                         [](Millis due, const Arrival& queued) { return due < queued.due; });
    network_.insert(at, std::move(arrival));
}

// Delivers what is due, in order, until one has to wait.
void Modem::receive_due() {
    while (!network_.empty() && network_.front().due <= now_) {
        if (!route(network_.front())) break;
        network_.pop_front();
    }
    // A command line dropped with its client has no final result to wait for.
    if (!receiving_command()) {
        for (auto& line : std::exchange(buffered_, {})) {
            events_.push_back({Event::Kind::kUnsolicited, std::move(line)});
        }
    }
}

// The arrival waits in the network; the trace says why, once.
bool Modem::wait(Arrival& arrival, const std::string& why) {
    if (arrival.waiting != why) {
        trace(arrival_name(arrival.part) + " " + why + ": " + arrival_text(arrival.part));
    }
    arrival.waiting = why;
    return false;
}

// Stores the message, or gives it to the client directly (<mt> 2), and announces it; false
// when it has to wait in the network. A status report goes as <ds> says.
bool Modem::route(Arrival& arrival) {
    if (deaf_ || sim_ != Sim::kReady || !sms_ready_) {
        return wait(arrival, "waits, the modem is not ready");
    }
    if (!is_registered(registration_)) return wait(arrival, "waits, no network");
    if (arrival.part.report) return route_report(arrival);
    const StoredMessage& part = arrival.part;
    const std::string name = arrival_name(part);
    const std::string text = arrival_text(part);

    const int mode = indications_[0];
    const int mt = indications_[1];
    // Mode 1 drops what comes while a command is in progress, mode 2 keeps it until the
    // command's final result; mode 0 tells nothing.
    const bool lost = mode == 1 && command_in_progress();
    if (mt == 2 && mode != 0 && !lost) {
        trace(name + " delivered directly: " + text);
        announce(direct_delivery(part));
        return true;
    }
    const Memory target = config_.store_me ? Memory::kPhone : Memory::kSim;
    const auto index = memory(target).add(part);
    if (!index) return wait(arrival, "held, memory full");
    const std::string where = target == Memory::kPhone ? " stored in ME at " : " stored at ";
    const std::string stored = name + where + std::to_string(*index);
    if (mode == 0 || mt == 0) {
        trace(stored + ": " + text);
    } else if (lost) {
        trace(stored + ", announcement lost: " + text);
    } else {
        trace(stored + ": " + text);
        announce("+CMTI: \"" + std::string(target == Memory::kPhone ? "ME" : "SM") + "\"," +
                 std::to_string(*index));
    }
    return true;
}

// While a command line or message body is being received, an announcement waits for the
// command's final result; at any other time it goes out now (behind an answer still waiting
// under --answer-delay).
void Modem::announce(std::string line) {
    std::string frame = "\r\n" + line + "\r\n";
    if (receiving_command()) {
        buffered_.push_back(std::move(frame));
    } else {
        events_.push_back({Event::Kind::kUnsolicited, std::move(frame)});
    }
}

void Modem::answered() {
    answering_until_ = now_ + Millis(config_.answer_delay_ms);
    for (auto& line : std::exchange(buffered_, {})) {
        events_.push_back({Event::Kind::kUnsolicited, std::move(line)});
    }
}

// A slot was freed (or another memory chosen): the network tries again a moment later.
void Modem::retry_network() {
    if (!network_.empty()) {
        network_.front().due = std::max(network_.front().due, now_ + kNetworkDelay);
    }
}

// +CMT: the message itself, as a text mode read shows it (without its status), or its
// SMS-DELIVER PDU.
std::string Modem::direct_delivery(const StoredMessage& part) const {
    if (!text_mode_) {
        const EncodedPdu pdu = encode_deliver(part, service_centre_);
        return "+CMT: ," + std::to_string(pdu.tpdu_length) + "\r\n" + pdu.hex;
    }
    const std::string header = message_header(part, false);
    const std::size_t status = status_name(part.status).size() + 3;  // "REC UNREAD",
    return "+CMT: " + header.substr(status) + "\r\n" + message_text(part);
}

}  // namespace modem_sim
