// Reading a port in tests as the receive path does: all that waits, in one piece.
#pragma once

#include "base/serial_port.h"

inline Text takeAll(SerialPort& port) {
    Text text = latin1(port.peekInput());
    port.takeInput(text.size());
    return text;
}
