#pragma once

#include <string>
#include <string_view>

namespace modem_sim {

// Makes bytes printable on one trace line: CR, LF and tab become \r, \n, \t, other control
// bytes become \xHH, a backslash becomes \\. Bytes from 0x80 up pass unchanged so that UTF-8
// text stays readable.
std::string escape_bytes(std::string_view bytes);

}  // namespace modem_sim
