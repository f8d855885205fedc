/*
 * Renders bytes as printable text: CR, LF, tab and backslash as two-character escapes, other
 * control bytes and DEL as \x with two lowercase hex digits, and every other byte unchanged.
 */
#include "escape.h"

namespace modem_sim {

std::string escape_bytes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // One output byte per input byte is the common case.
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                // Bytes from 0x80 pass through unchanged, so UTF-8 text stays readable; 0x01
                // becomes \x01.
                if (u < 0x20 || u == 0x7f) {
                    out += "\\x";
                    out += kHex[u >> 4];
                    out += kHex[u & 0xf];
                } else {
                    out += c;
                }
        }
    }
    return out;
}

}  // namespace modem_sim
