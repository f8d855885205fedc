// The computer's clock as people read it, for what is kept in files.
#pragma once

#include "base/text.h"

// Now, in local time: "2026-12-13 10:05:03".
Text localTimeText();
