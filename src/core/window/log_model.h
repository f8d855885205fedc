// The log: plain text that only grows by appending, or is replaced as a whole.
// It holds exactly the characters given to it, line breaks as CR LF included.
#pragma once

#include <functional>

#include "base/text.h"

class LogModel {
public:
    const Text& text() const { return text_; }

    // Adds the piece at the end; the log's earlier text is neither copied nor redrawn.
    void append(const Text& piece);
    // Replaces the whole text (clearing is replacing with the empty text).
    void setText(Text text);

    // Whoever draws the log hears of each change: an appended piece, or a whole new text.
    std::function<void(const Text& piece)> onAppended;
    std::function<void(const Text& whole)> onReplaced;

private:
    Text text_;
};
