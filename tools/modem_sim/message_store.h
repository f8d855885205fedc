#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace modem_sim {

enum class MessageStatus { kRecUnread = 0, kRecRead = 1, kStoUnsent = 2, kStoSent = 3 };

// How the user data of a message is coded (TP-DCS): GSM 7-bit default alphabet, 8-bit data or
// UCS2.
enum class Alphabet { kGsm7, kEightBit, kUcs2 };

// "REC UNREAD", "REC READ", ... as text mode shows them.
std::string_view status_name(MessageStatus status);
// "STO UNSENT" and "STO SENT": messages to send, which read as an SMS-SUBMIT.
inline bool is_outgoing(MessageStatus status) {
    return status == MessageStatus::kStoUnsent || status == MessageStatus::kStoSent;
}
// Accepts the text mode names in any case; "ALL" is not a status.
std::optional<MessageStatus> status_from_name(std::string_view name);

// An SMS-STATUS-REPORT (TS 23.040): what the network says became of a message sent.
struct StatusReport {
    int reference = 0;       // TP-MR: the message reference its +CMGS answer gave
    std::string recipient;   // TP-RA: the message's destination
    std::string sent;        // TP-SCTS, when the centre took the message, "yy/MM/dd,hh:mm:ss+zz"
    std::string discharged;  // TP-DT, the time of this status
    int status = 0;          // TP-ST
};

struct StoredMessage {
    StoredMessage() = default;
    StoredMessage(MessageStatus status, std::string number, std::string timestamp, std::string text,
                  std::optional<Alphabet> alphabet = {}, std::string header = {})
        : status(status),
          number(std::move(number)),
          timestamp(std::move(timestamp)),
          text(std::move(text)),
          alphabet(alphabet),
          header(std::move(header)) {}

    MessageStatus status = MessageStatus::kRecUnread;
    std::string number;     // sender, e.g. "+381641234567" or an alphanumeric name; the
                            // destination of a message to send ("STO UNSENT", "STO SENT")
    std::string timestamp;  // "yy/MM/dd,hh:mm:ss+zz", zone in quarters of an hour; none for
                            // a message to send
    std::string text;       // UTF-8; 8-bit data as the hex of its octets
    // How it travels; none for GSM 7-bit when the text allows, UCS2 otherwise.
    std::optional<Alphabet> alphabet;
    // The user data header without its length octet, such as the concatenation element of one
    // part of a long message; empty for none.
    std::string header;
    // Set for a status report (memory "SR"), which has none of the above but its status.
    std::optional<StatusReport> report;
};

// A message memory: a fixed number of slots, numbered from its first index (1, as on most
// modules, or 0).
class MessageStore {
  public:
    static constexpr int kDefaultCapacity = 30;
    static constexpr int kMaxCapacity = 255;

    explicit MessageStore(int capacity = kDefaultCapacity, int first_index = 1);

    int capacity() const { return static_cast<int>(slots_.size()); }
    int first_index() const { return first_index_; }
    int last_index() const { return first_index_ + capacity() - 1; }
    // Puts the message in the lowest free slot and returns its index; empty when full.
    std::optional<int> add(StoredMessage message);
    bool full() const { return used() == capacity(); }
    bool valid_index(int index) const { return index >= first_index_ && index <= last_index(); }
    // Null for an empty slot or an index out of range.
    StoredMessage* at(int index);
    const StoredMessage* at(int index) const;
    void erase(int index);
    // Deletes as AT+CMGD's flag says: 1 read, 2 read and sent, 3 read, sent and unsent, 4 all.
    void erase_by_flag(int flag);
    int used() const;
    std::vector<int> used_indexes() const;

  private:
    std::vector<std::optional<StoredMessage>> slots_;
    int first_index_ = 1;
};

}  // namespace modem_sim
