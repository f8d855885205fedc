/*
 * CommError carries the port's failure number in its message. toLineBytes maps each character to
 * one byte and throws notLatin1 above 0xFF.
 */
#include "base/serial_port.h"

#include <string>

CommError::CommError(int number)
    : std::runtime_error("serial port error " + std::to_string(number)), number_(number) {
}

std::string toLineBytes(const Text& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (char16_t c : text) {
        if (c > 0xFF) throw CommError(comm_error::notLatin1);
        bytes.push_back(static_cast<char>(c));
    }
    return bytes;
}
