// A multi-line text box that takes plain text only: typed, pasted (Ctrl+V, Shift+Insert,
// the context menu, a middle-click on X11) or dropped. A paste inserts the text the
// clipboard offers, read from its owner once; whatever else it offers (HTML, Markdown,
// images) stays out, and a clipboard that offers nothing, or whose owner is gone, pastes
// nothing.
//
// QPlainTextEdit's own paste in Qt 6.4 takes the first of the formats offered without
// looking whether there is one: on X11, Ctrl+V while nobody owns the clipboard (its
// owner quit, or has not taken it yet) read past an empty list and crashed.
#pragma once

#include <QPlainTextEdit>

class QMimeData;

class PlainTextBox : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};
