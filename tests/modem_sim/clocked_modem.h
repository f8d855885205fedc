// A modem driven on its own clock by the tests of what happens while it runs: messages and
// reports from the network, changes of the network.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "delivery.h"
#include "modem.h"
#include "network.h"

namespace modem_sim::testing_support {

using Millis = Modem::Millis;

inline const std::string OK = "\r\nOK\r\n";
inline const std::string ERROR = "\r\nERROR\r\n";
inline const std::string PROMPT = "\r\n> ";

inline std::string line(const std::string& text) {
    return "\r\n" + text + "\r\n";
}
inline std::string cms(int code) {
    return line("+CMS ERROR: " + std::to_string(code));
}

inline Delivery delivery(const std::string& text) {
    auto parsed = parse_delivery(text);
    EXPECT_TRUE(parsed.delivery) << text << ": " << parsed.error;
    return parsed.delivery.value_or(Delivery{});
}

inline ModemConfig quiet_config() {
    ModemConfig c;
    c.echo = false;
    return c;
}

// A modem on a clock: every call takes what is due first, and gathers what the modem says
// (echo, answers, unsolicited lines) and its notes.
struct Clocked {
    explicit Clocked(ModemConfig config = quiet_config(), MessageStore store = MessageStore())
        : modem(std::move(config), std::move(store)) {}

    void at(int ms) { take(modem.advance(Millis(ms))); }
    void feed(int ms, const std::string& bytes) {
        at(ms);
        take(modem.feed_events(bytes));
    }
    void deliver(int ms, const std::string& text) {
        at(ms);
        take(modem.receive(delivery(text), Millis(ms)));
    }
    void release(int ms) {
        at(ms);
        take(modem.release(Millis(ms)));
    }
    void change(int ms, const NetworkChange& change) {
        at(ms);
        take(modem.change_network(change, Millis(ms)));
    }
    void take(const std::vector<Modem::Event>& events) {
        for (const auto& e : events) {
            if (e.kind == Modem::Event::Kind::kNote) {
                notes.push_back(e.text);
            } else {
                output += e.text;
            }
        }
    }
    bool noted(const std::string& note) const {
        return std::ranges::find(notes, note) != notes.end();
    }

    Modem modem;
    std::string output;
    std::vector<std::string> notes;
};

}  // namespace modem_sim::testing_support
