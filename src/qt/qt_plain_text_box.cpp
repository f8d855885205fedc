#include "qt_plain_text_box.h"

#include <QMimeData>

bool PlainTextBox::canInsertFromMimeData(const QMimeData* source) const {
    return source && source->hasText();
}

void PlainTextBox::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || !source || !source->hasText()) return;
    // Asked of the clipboard's owner once: it may be gone by the next question.
    const QString text = source->text();
    if (text.isEmpty()) return;
    insertPlainText(text);
    ensureCursorVisible();
}
