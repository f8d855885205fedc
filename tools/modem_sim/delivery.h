#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "message_store.h"

// A message the network brings while the simulator runs, as the control channel's line
//   deliver "+381641234567","26/12/13,10:05:00+04","Pumpa 3 radi" order=2,1 hold=2 ref16
// gives it: the inbox file's quoted fields, then how a long message's parts arrive.
namespace modem_sim {

struct Delivery {
    StoredMessage message;         // whole, as the fields give it
    int parts = 1;                 // how many parts it travels in
    std::vector<int> order;        // every part once (1 the first), in the order they arrive
    std::vector<int> held;         // parts kept back until released
    std::optional<int> reference;  // ref=N; else the modem's next one
    bool reference16 = false;      // a 16-bit reference (IEI 0x08) in place of an 8-bit one
};

struct ParsedDelivery {
    std::optional<Delivery> delivery;
    std::string error;  // set when delivery is empty, without the line itself
};

// Reads what follows "deliver ": the quoted fields, then order=, hold=, ref= and ref16 in any
// order, separated by spaces.
ParsedDelivery parse_delivery(std::string_view text);

}  // namespace modem_sim
