/*
 * Converts the model's UTF-16 Text to and from QString one code unit at a time, converts line
 * breaks between CR LF and LF, and builds display text in which control characters become Control
 * Pictures symbols or middle dots.
 */
#include "qt_text.h"

#include <QFont>
#include <QFontMetrics>

QString toQString(const Text& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

Text fromQString(const QString& text) {
    return Text(reinterpret_cast<const char16_t*>(text.utf16()),
                static_cast<std::size_t>(text.size()));
}

QString fromCrLf(const Text& text) {
    QString out = toQString(text);
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

Text toCrLf(const QString& text) {
    Text out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) {
        // A paragraph separator is written as CR LF, just as LF is.
        if (c == QChar::ParagraphSeparator || c == u'\n')
            out += u"\r\n";
        else
            out.push_back(c.unicode());
    }
    return out;
}

bool drawsControlPictures(const QFont& font) {
    const QFontMetrics metrics(font);
    // If any one of the 34 symbols is missing, the font is treated as lacking all of them, and
    // every control character gets a middle dot.
    for (char32_t c = 0x2400; c <= 0x2421; ++c)
        if (!metrics.inFontUcs4(c)) return false;
    return true;
}

QChar shownControl(char16_t c, bool pictures) {
    if (!pictures) return QChar(u'\u00B7');
    // For example, 0x01 maps to U+2401 and DEL (0x7F) maps to U+2421.
    return QChar(c == 0x7F ? char16_t(0x2421) : char16_t(0x2400 + c));
}

QString visibleText(const Text& text, bool pictures) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (char16_t c : text) {
        if (isControlCharacter(c))
            out.append(shownControl(c, pictures));
        else
            out.append(separatesTextVersions(c) ? QChar(u'\u00B7') : QChar(c));
    }
    return out;
}
