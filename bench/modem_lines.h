// Lines such as a modem sends, for the benchmarks: 20 to 200 characters each, without
// their line ending. The same lines come on every run, from a generator with a fixed seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

class ModemLines {
public:
    std::string next() {
        static constexpr std::string_view words[] = {
            "the",    "board",   "pump",  "level", "alarm", "ok",     "water", "tank",
            "sensor", "battery", "low",   "power", "reset", "Status", "24.5C", "valve",
            "open",   "closed",  "north", "field", "check", "again",  "at",    "10:45"};
        // Headers of stored messages, status and result lines.
        static constexpr std::string_view heads[] = {
            "+CMGR: \"REC UNREAD\",\"+381641234567\",,\"26/12/13,10:00:00+04\"",
            "+CMGL: 3,\"REC READ\",\"+381601112222\",,\"26/01/02,03:04:05-08\"",
            "+CSQ: 20,0 +CREG: 0,1 +CPMS: \"SM\",5,30,\"SM\",5,30,\"SM\",5,30",
            "+CMGS: 17 +CBC: 0,100 +COPS: 0,0,\"modem-sim\" +CPIN: READY"};
        const std::size_t length = 20 + below(181);
        std::string line;
        if (below(3) == 0) line = heads[below(std::size(heads))];
        while (line.size() < length) {
            if (!line.empty()) line += ' ';
            line += words[below(std::size(words))];
        }
        line.resize(length);
        if (line.back() == ' ') line.back() = '.';
        return line;
    }

private:
    std::uint32_t below(std::size_t n) {
        // xorshift32
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<std::uint32_t>(state_ % n);
    }

    std::uint32_t state_ = 2463534242u;
};
