// The number of the CommError an action throws, 0 when it throws none.
#pragma once

#include <functional>

#include "base/serial_port.h"

inline int commErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const CommError& e) {
        return e.number();
    }
    return 0;
}
