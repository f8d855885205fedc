// The port's settings text: "baud,parity,data bits,stop bits", e.g. "9600,N,8,1".
#pragma once

#include "base/text.h"

struct PortSettings {
    int baud = 9600;
    char parity = 'N';  // N, E, O, M or S
    int dataBits = 8;   // 5 to 8
    int stopBits = 1;   // 1 or 2; 15 stands for 1.5
    bool operator==(const PortSettings&) const = default;
};

// The settings the program always uses: the baud rate as the user gave it, no parity,
// 8 data bits, 1 stop bit ("9600,N,8,1").
inline Text portSettingsText(const Text& baud) {
    return baud + u",N,8,1";
}

// Fails with comm_error::invalidValue for a text the port cannot use. The parity
// letter's case carries no meaning.
PortSettings parsePortSettings(const Text& text);
