/*
 * Each control is a node in a tree that reports to its WindowModel. A setter returns early when
 * the value is unchanged; otherwise it stores the value and calls changed, which passes the
 * control and the Change kind to owner_.notify.
 */
#include "window/control.h"

#include "window/window_model.h"

Control::Control(WindowModel& owner, std::string name, ControlKind kind, Control* parent)
    : owner_(owner), name_(std::move(name)), kind_(kind), parent_(parent) {
    // The child adds itself to its parent's list, so children keep the order they were made in.
    if (parent_) parent_->children_.push_back(this);
}

void Control::setText(Text text) {
    if (text_ == text) return;
    text_ = std::move(text);
    changed(Change::Text);
}

void Control::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    changed(Change::Enabled);
}

void Control::setVisible(bool on) {
    if (visible_ == on) return;
    visible_ = on;
    changed(Change::Visible);
}

void Control::setBackground(Colour colour) {
    if (background_ == colour) return;
    background_ = colour;
    changed(Change::Background);
}

bool Control::usable() const {
    // The walk goes from this control up through each parent, so one disabled or hidden frame
    // makes everything inside it unusable.
    for (const Control* c = this; c; c = c->parent_)
        if (!c->enabled_ || !c->visible_) return false;
    return true;
}

void Control::setChecked(bool on) {
    if (checked_ == on) return;
    checked_ = on;
    changed(Change::Checked);
}

void Control::press() {
    // setChecked notifies the owner before onClick runs, so the handler already sees the toggled
    // state.
    if (kind_ == ControlKind::CheckBox) setChecked(!checked_);
    if (onClick) onClick();
}

void Control::changed(Change what) {
    owner_.notify(*this, what);
}
