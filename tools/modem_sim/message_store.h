#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modem_sim {

enum class MessageStatus { kRecUnread = 0, kRecRead = 1, kStoUnsent = 2, kStoSent = 3 };

// "REC UNREAD", "REC READ", ... as text mode shows them.
std::string_view status_name(MessageStatus status);
// "STO UNSENT" and "STO SENT": messages to send, which read as an SMS-SUBMIT.
inline bool is_outgoing(MessageStatus status) {
    return status == MessageStatus::kStoUnsent || status == MessageStatus::kStoSent;
}
// Accepts the text mode names in any case; "ALL" is not a status.
std::optional<MessageStatus> status_from_name(std::string_view name);

struct StoredMessage {
    MessageStatus status = MessageStatus::kRecUnread;
    std::string number;     // sender, e.g. "+381641234567" or an alphanumeric name; the
                            // destination of a message to send ("STO UNSENT", "STO SENT")
    std::string timestamp;  // "yy/MM/dd,hh:mm:ss+zz", zone in quarters of an hour; none for
                            // a message to send
    std::string text;       // UTF-8
};

// The SIM message memory: a fixed number of slots, numbered from 1.
class MessageStore {
  public:
    static constexpr int kCapacity = 30;

    // Puts the message in the lowest free slot and returns its index; empty when full.
    std::optional<int> add(StoredMessage message);
    bool valid_index(int index) const { return index >= 1 && index <= kCapacity; }
    // Null for an empty slot or an index out of range.
    StoredMessage* at(int index);
    const StoredMessage* at(int index) const;
    void erase(int index);
    // Deletes as AT+CMGD's flag says: 1 read, 2 read and sent, 3 read, sent and unsent, 4 all.
    void erase_by_flag(int flag);
    int used() const;
    std::vector<int> used_indexes() const;

  private:
    std::array<std::optional<StoredMessage>, kCapacity> slots_;
};

}  // namespace modem_sim
