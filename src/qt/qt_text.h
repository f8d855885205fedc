// The model's text as Qt sees it, and back: every character unchanged. Also how a
// received control character is drawn, so the log and the labels draw it alike.
#pragma once

#include <QChar>
#include <QString>

#include "base/text.h"

class QFont;

QString toQString(const Text& text);
Text fromQString(const QString& text);

// The model keeps CR LF between lines; multi-line text boxes and message boxes take
// plain LFs. Back from a text box, each LF (or paragraph separator) is CR LF again.
QString fromCrLf(const Text& text);
Text toCrLf(const QString& text);

// Whether the font has the Control Pictures symbols (U+2400-U+2421) for every
// control character; many desktops lack them.
bool drawsControlPictures(const QFont& font);
// How a control character is drawn: its Control Pictures symbol, or a middle dot where
// the font lacks those.
QChar shownControl(char16_t c, bool pictures);
// U+009C (byte 0x9C on the line): in a caption Qt takes it for the end of one of
// several versions of the text, and draws only one of them.
inline bool separatesTextVersions(char16_t c) {
    return c == 0x9C;
}
// Text for display: control characters drawn as above, and U+009C as a middle dot. The
// model keeps the characters themselves.
QString visibleText(const Text& text, bool pictures);
