// The classic desktop's look for the window's controls: the etched frame and the raised
// button, the colours and palettes of the model's controls, and their fonts.
#pragma once

#include <optional>

#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QPalette>
#include <QPushButton>

#include "base/colour.h"
#include "window/control.h"

// A frame as the classic desktop drew one: an etched rectangle whose top line runs
// through the middle of the caption, the caption on the frame's own background.
class ClassicFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A button drawn in its own colour (the palette's Button), raised like the classic
// desktop's: a two-pixel edge, light at the top and left, dark at the bottom and right,
// swapped while pressed; with the focus the bottom and right edges turn black. The
// caption is centred inside the edge and two more pixels on either side. Painted here
// rather than through a style sheet, which would cost every button a style of its own
// at start-up.
class ClassicButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    static constexpr int edge = 2;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The desktop's colour for a colour of the model.
QColor qtColour(const Colour& colour);
std::optional<QColor> qtColour(const std::optional<Colour>& colour);

// Every role set from the desktop's palette, then the control's own colours: a
// control takes nothing from the frame it lies in (a white caption on a red frame
// does not make the frame's labels white). Disabled text keeps the desktop's grey.
// `surface` is the role the control fills its background with.
QPalette controlPalette(const std::optional<QColor>& background,
                        const std::optional<QColor>& foreground, QPalette::ColorRole surface);

// The model's font: its family where the desktop has it (else the desktop's font), its
// size, bold or not.
QFont qtFont(const Font& font);
