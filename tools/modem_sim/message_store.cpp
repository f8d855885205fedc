#include "message_store.h"

#include <algorithm>
#include <cctype>

namespace modem_sim {

namespace {

constexpr std::array<std::string_view, 4> kStatusNames = {"REC UNREAD", "REC READ", "STO UNSENT",
                                                          "STO SENT"};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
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

std::optional<int> MessageStore::add(StoredMessage message) {
    for (int i = 0; i < kCapacity; ++i) {
        if (!slots_[i]) {
            slots_[i] = std::move(message);
            return i + 1;
        }
    }
    return std::nullopt;
}

StoredMessage* MessageStore::at(int index) {
    if (!valid_index(index) || !slots_[index - 1]) return nullptr;
    return &*slots_[index - 1];
}

const StoredMessage* MessageStore::at(int index) const {
    if (!valid_index(index) || !slots_[index - 1]) return nullptr;
    return &*slots_[index - 1];
}

void MessageStore::erase(int index) {
    if (valid_index(index)) slots_[index - 1].reset();
}

void MessageStore::erase_by_flag(int flag) {
    for (auto& slot : slots_) {
        if (!slot) continue;
        const MessageStatus s = slot->status;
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
    for (int i = 0; i < kCapacity; ++i) {
        if (slots_[i]) out.push_back(i + 1);
    }
    return out;
}

}  // namespace modem_sim
