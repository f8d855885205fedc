/*
 * Draws frames and buttons in a bevelled classic style, and turns the program's colours and fonts
 * into Qt's. ClassicFrame draws an etched box with its title set into a gap in the top edge;
 * ClassicButton paints a face with two bevel polygons whose colours swap while it is pressed. The
 * qtColour overloads resolve role colours from the application palette at call time, so they
 * follow the desktop, and controlPalette starts from a full copy of that palette, overriding only
 * the surface, button and text colours it is given. qtFont likewise starts from the application
 * font and changes only what the font description sets.
 */
#include "qt_classic_widgets.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>

void ClassicFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // The box starts half a text line down, so the title, drawn from y 0, straddles its top edge.
    const QRect box = rect().adjusted(0, metrics.height() / 2, -1, -1);
    painter.setPen(palette().color(QPalette::Dark));
    // A dark rectangle and a light one offset by one pixel give the two-tone etched line.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(box.adjusted(1, 1, 0, 0));
    const QString caption = title();
    if (caption.isEmpty()) return;
    // The label starts 6 pixels in and is 4 pixels wider than the title, leaving 2 on each side;
    // filling it with the window colour hides the box line behind the title.
    const QRect label(6, 0, metrics.horizontalAdvance(caption) + 4, metrics.height());
    painter.fillRect(label, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, caption);
}

void ClassicButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const QColor face = colours.color(QPalette::Button);
    const QColor light = face.lighter(160), dark = face.darker(220);
    const QColor topLeft = isDown() ? dark : light;
    // Pressing swaps the two bevel colours; an unpressed button with focus gets a black
    // bottom-right edge instead of the dark one.
    const QColor bottomRight = isDown() ? light : hasFocus() ? QColor(Qt::black) : dark;
    const QRect all = rect();
    painter.fillRect(all, face);
    // The top and left edges over the bottom and right ones; they meet on diagonals.
    const qreal w = all.width(), h = all.height(), e = edge;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The bottom-right polygon runs from the top-right corner down and along to the bottom-left, a
    // strip edge pixels wide with diagonal ends.
    painter.setBrush(bottomRight);
    painter.drawPolygon(QPolygonF({QPointF(w, 0), QPointF(w, h), QPointF(0, h), QPointF(e, h - e),
                                   QPointF(w - e, h - e), QPointF(w - e, e)}));
    painter.setBrush(topLeft);
    // The top-left polygon is drawn second, so where the two meet on the corner diagonals its
    // colour covers the other.
    painter.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(w, 0), QPointF(w - e, e), QPointF(e, e),
                                   QPointF(e, h - e), QPointF(0, h)}));
    // Antialiasing is wanted only for the diagonal bevel edges and is turned off again before the
    // text is drawn.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(
        colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // The text keeps edge + 2 pixels from the sides and edge from top and bottom; TextShowMnemonic
    // underlines the letter after an ampersand instead of showing the ampersand.
    painter.drawText(all.adjusted(edge + 2, edge, -edge - 2, -edge),
                     Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

QColor qtColour(const Colour& colour) {
    const QPalette desktop = QApplication::palette();
    switch (colour.role) {
        case Colour::Role::ButtonFace:
            return desktop.color(QPalette::Button);
        case Colour::Role::Highlight:
            return desktop.color(QPalette::Active, QPalette::Highlight);
        case Colour::Role::InactiveTitle:
            // The classic desktop greys an inactive caption bar: the palette's dark
            // shade of the button face comes closest.
            return desktop.color(QPalette::Dark);
        // Rgb leaves the switch and falls through to the colour built from the stored components.
        case Colour::Role::Rgb:
            break;
    }
    return QColor(colour.r, colour.g, colour.b);
}

std::optional<QColor> qtColour(const std::optional<Colour>& colour) {
    if (!colour) return std::nullopt;
    return qtColour(*colour);
}

QPalette controlPalette(const std::optional<QColor>& background,
                        const std::optional<QColor>& foreground, QPalette::ColorRole surface) {
    const QPalette desktop = QApplication::palette();
    QPalette palette;
    // Copies every brush of every colour group from the desktop palette, so only the roles set
    // below differ from it.
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = static_cast<QPalette::ColorGroup>(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = static_cast<QPalette::ColorRole>(r);
            palette.setBrush(group, role, desktop.brush(group, role));
        }
    }
    const QColor back = background.value_or(desktop.color(surface));
    palette.setColor(surface, back);
    // For a Window or Button surface the button face takes the same background; a Base surface
    // leaves Button as the desktop's.
    if (surface != QPalette::Base) palette.setColor(QPalette::Button, back);
    if (foreground) {
        // The foreground is set for the Active and Inactive groups only, so a disabled control
        // keeps the desktop's greyed text colours.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::WindowText, *foreground);
            palette.setColor(group, QPalette::ButtonText, *foreground);
            palette.setColor(group, QPalette::Text, *foreground);
        }
    }
    return palette;
}

QFont qtFont(const Font& font) {
    QFont qt = QApplication::font();
    if (!font.family.empty()) {
        // A family the desktop lacks ("MS Sans Serif") becomes the desktop's font. Not asked
        // whether it has the family: that would read the whole font list at start-up.
        qt.setFamilies({QString::fromStdString(font.family),
                        QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()});
        qt.setStyleHint(QFont::SansSerif);
    }
    // Zero or negative points keep the application font's size.
    if (font.points > 0) qt.setPointSizeF(font.points);
    // Bold is set in every case, so a bold application font becomes normal weight when font.bold
    // is false.
    qt.setBold(font.bold);
    return qt;
}
