/*
 * Holds the window's controls in creation order and by name. The constructor builds the whole set
 * through buildControls, and add records each new control in the name map and, when it has no
 * parent, among the top-level controls.
 */
#include "window/window_model.h"

#include <stdexcept>

WindowModel::WindowModel() {
    buildControls(*this);
}

void WindowModel::setCaption(Text caption) {
    caption_ = std::move(caption);
    if (onCaptionChange) onCaptionChange(caption_);
}

Control& WindowModel::operator[](const std::string& name) const {
    Control* c = find(name);
    if (!c) throw std::logic_error("no control named " + name);
    return *c;
}

Control* WindowModel::find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

Control& WindowModel::add(std::string name, ControlKind kind, Control* parent) {
    Control& c = controls_.emplace_back(*this, name, kind, parent);
    // byName_ keeps the address of the deque element, which stays valid as more are added; on a
    // duplicate name the map keeps pointing at the first control of that name, while controls_ and
    // topLevel_ still get the new one.
    byName_.emplace(std::move(name), &c);
    if (!parent) topLevel_.push_back(&c);
    return c;
}
