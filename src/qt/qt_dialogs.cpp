/*
 * Shows the logic's questions and warnings as Qt message boxes, each modal over the window, its
 * text passed through fromCrLf first.
 */
#include "qt_dialogs.h"

#include <QMessageBox>

#include "qt_text.h"

Answer QtDialogs::askYesNoCancel(const Text& prompt, const Text& title) {
    QMessageBox box(QMessageBox::Question, toQString(title), fromCrLf(prompt),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, window_);
    // Plain text, so a prompt holding angle brackets is never read as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        // Cancel, and Escape (set to press Cancel), both answer Cancel.
        default:
            return Answer::Cancel;
    }
}

void QtDialogs::warn(const Text& title, const Text& text) {
    QMessageBox box(QMessageBox::Warning, toQString(title), fromCrLf(text), QMessageBox::Ok,
                    window_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
