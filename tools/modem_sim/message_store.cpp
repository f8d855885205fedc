/*
 * Keeps messages in a fixed vector of optional slots. An index is turned into a vector position by
 * subtracting first_index_, so a memory numbered from 1 or from 0 maps onto positions 0 to
 * capacity-1. add fills the lowest empty slot, at and erase ignore indexes out of range, and
 * erase_by_flag clears slots by status. Status names are looked up by position in a table that
 * follows the enum's values.
 */
#include "message_store.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace modem_sim {

namespace {

// The order must match MessageStatus's values 0 to 3, because both lookups use them as positions.
constexpr std::array<std::string_view, 4> kStatusNames = {"REC UNREAD", "REC READ", "STO UNSENT",
                                                          "STO SENT"};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    // std::equal given both ranges also compares lengths, so "REC" does not match "REC READ".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::string_view status_name(MessageStatus status) {
    return kStatusNames[static_cast<std::size_t>(status)];
}

std::optional<MessageStatus> status_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kStatusNames.size(); ++i) {
        if (equal_ignoring_case(name, kStatusNames[i])) return static_cast<MessageStatus>(i);
    }
    return std::nullopt;
}

// Every slot starts empty, and the capacity is the size of the vector.
MessageStore::MessageStore(int capacity, int first_index)
    : slots_(static_cast<std::size_t>(capacity)), first_index_(first_index) {
}

std::optional<int> MessageStore::add(StoredMessage message) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i]) {
            slots_[i] = std::move(message);
            // For example, slot position 2 is index 3 when numbering starts at 1, and index 2 when
            // it starts at 0.
            return first_index_ + static_cast<int>(i);
        }
    }
    return std::nullopt;
}

StoredMessage* MessageStore::at(int index) {
    // The non-const overload calls the const one, so the range check is written once.
    return const_cast<StoredMessage*>(std::as_const(*this).at(index));
}

const StoredMessage* MessageStore::at(int index) const {
    if (!valid_index(index)) return nullptr;
    // Index 5 with first index 1 reads slots_[4].
    const auto& slot = slots_[static_cast<std::size_t>(index - first_index_)];
    return slot ? &*slot : nullptr;
}

void MessageStore::erase(int index) {
    if (valid_index(index)) slots_[static_cast<std::size_t>(index - first_index_)].reset();
}

void MessageStore::erase_by_flag(int flag) {
    for (auto& slot : slots_) {
        if (!slot) continue;
        const MessageStatus s = slot->status;
        // Flags add up: 2 clears REC READ and STO SENT. REC UNREAD goes only at 4 or above. A flag
        // of 0 or less clears nothing.
        const bool erase = (s == MessageStatus::kRecRead && flag >= 1) ||
                           (s == MessageStatus::kStoSent && flag >= 2) ||
                           (s == MessageStatus::kStoUnsent && flag >= 3) || flag >= 4;
        if (erase) slot.reset();
    }
}

int MessageStore::used() const {
    return static_cast<int>(std::count_if(slots_.begin(), slots_.end(),
                                          [](const auto& slot) { return slot.has_value(); }));
}

std::vector<int> MessageStore::used_indexes() const {
    std::vector<int> out;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i]) out.push_back(first_index_ + static_cast<int>(i));
    }
    return out;
}

}  // namespace modem_sim
