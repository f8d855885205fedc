// The window as the program's logic sees it: named controls with their states,
// the window caption, the log, and the desktop's modal message boxes.
// Qt draws this model; tests read it directly.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>

#include "window/control.h"
#include "window/log_model.h"

// The name of a control array's member: "cmdOut" and 3 make "cmdOut(3)".
inline std::string memberName(const char* array, int index) {
    return std::string(array) + "(" + std::to_string(index) + ")";
}

enum class Answer { Yes, No, Cancel };

// The modal boxes the window shows; the desktop or a test answers them.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Question icon, buttons Yes, No and Cancel, Yes the default.
    virtual Answer askYesNoCancel(const Text& prompt, const Text& title) = 0;
    // A warning with an OK button.
    virtual void warn(const Text& title, const Text& text) = 0;
};

class WindowModel {
public:
    WindowModel();
    WindowModel(const WindowModel&) = delete;
    WindowModel& operator=(const WindowModel&) = delete;

    // Window caption and client size in twips.
    const Text& caption() const { return caption_; }
    void setCaption(Text caption);
    static constexpr int clientWidth = 7815, clientHeight = 6210;

    // Controls by their names: "lblStatus", "cmdOut(3)", "txtSet1(2)", "cmdDelMsg(0)".
    Control& operator[](const std::string& name) const;
    Control* find(const std::string& name) const;
    // A member of a control array by its index: ("cmdOut", 3) is "cmdOut(3)".
    Control& operator()(const char* array, int index) const {
        return (*this)[memberName(array, index)];
    }
    // The window's direct children, uppermost first.
    const std::vector<Control*>& topLevel() const { return topLevel_; }
    // Every control in the order it was made.
    const std::deque<Control>& all() const { return controls_; }

    LogModel log;

    // Adds a control (the control set is built once, at creation).
    Control& add(std::string name, ControlKind kind, Control* parent = nullptr);

    // Hears every change of a control's state and of the caption.
    std::function<void(Control&, Change)> onChange;
    std::function<void(const Text&)> onCaptionChange;

    void notify(Control& control, Change what) {
        if (onChange) onChange(control, what);
    }

private:
    Text caption_;
    std::deque<Control> controls_;  // a deque keeps references stable as controls are added
    std::map<std::string, Control*, std::less<>> byName_;
    std::vector<Control*> topLevel_;
};

// Builds the window's whole control set in its start states.
void buildControls(WindowModel& window);
