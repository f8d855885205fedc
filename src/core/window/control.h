// One named control of the window: its fixed look and the states the program changes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/colour.h"
#include "base/text.h"

class WindowModel;

enum class ControlKind { Frame, Button, Label, TextBox, MultiLineTextBox, Log, CheckBox };

// Left, top, width, height in twips (15 twips make one pixel), inside the parent.
struct Place {
    int left = 0, top = 0, width = 0, height = 0;
};

struct Font {
    std::string family;  // empty: the toolkit's default font
    double points = 0;   // 0: the toolkit's default size
    bool bold = false;
};

enum class Align { Left, Centre };

// What changed on a control, for whoever draws the model.
enum class Change { Text, Enabled, Visible, Background, Checked };

class Control {
public:
    Control(WindowModel& owner, std::string name, ControlKind kind, Control* parent);
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const { return name_; }
    ControlKind kind() const { return kind_; }
    Control* parent() const { return parent_; }
    const std::vector<Control*>& children() const { return children_; }

    // The look, fixed when the control set is built.
    Place place;
    int tabIndex = -1;
    Font font;
    std::optional<Colour> foreground;
    Align align = Align::Left;
    bool border = false;
    bool masked = false;  // a password box shows its text masked
    // What a screen reader calls it, where its text alone would not say.
    std::string accessibleName;

    // Caption of a frame, button, label or check box; text of a text box.
    const Text& text() const { return text_; }
    void setText(Text text);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool visible() const { return visible_; }
    void setVisible(bool on);
    const std::optional<Colour>& background() const { return background_; }
    void setBackground(Colour colour);

    // Enabled and visible, and so is every frame it lies in: a user can reach it.
    bool usable() const;

    // A check box's state: set by the program, it is shown and no handler runs.
    bool checked() const { return checked_; }
    void setChecked(bool on);

    // Runs the click handler at once, to its end. Works on hidden buttons too. A check
    // box is toggled first, as a click of the user's toggles it.
    void press();
    std::function<void()> onClick;
    // The drawn check box was toggled by the user: record it without echoing it back,
    // and tell onClick.
    void takeUserChecked(bool on) {
        checked_ = on;
        if (onClick) onClick();
    }

    // The drawn control took the user's typing: record it without echoing it back, and
    // tell onUserText.
    void takeUserText(Text text) {
        text_ = std::move(text);
        if (onUserText) onUserText();
    }
    std::function<void()> onUserText;

private:
    void changed(Change what);

    WindowModel& owner_;
    std::string name_;
    ControlKind kind_;
    Control* parent_;
    std::vector<Control*> children_;
    Text text_;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    std::optional<Colour> background_;
};
