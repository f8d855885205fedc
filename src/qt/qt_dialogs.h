// The desktop's modal message boxes, as the logic asks for them (Dialogs), each one
// modal over the window that owns them.
#pragma once

#include "window/window_model.h"

class QWidget;

class QtDialogs : public Dialogs {
public:
    // The boxes are the window's children: centred on it, and modal over it.
    explicit QtDialogs(QWidget* window) : window_(window) {}

    Answer askYesNoCancel(const Text& prompt, const Text& title) override;
    void warn(const Text& title, const Text& text) override;

private:
    QWidget* window_;
};
