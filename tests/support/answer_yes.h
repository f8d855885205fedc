// Answers Yes to every question, as a user closing the window would; a warning box
// fails the test.
#pragma once

#include <gtest/gtest.h>

#include "base/text.h"
#include "window/window_model.h"

class AnswerYes : public Dialogs {
public:
    Answer askYesNoCancel(const Text&, const Text&) override { return Answer::Yes; }
    void warn(const Text&, const Text& text) override {
        ADD_FAILURE() << "unexpected warning: " << utf8(text);
    }
};
