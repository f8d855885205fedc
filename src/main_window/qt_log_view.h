// The log drawn as a read-only plain-text view. Appended pieces are collected and
// drawn together a few times a second, at the end of the document, without
// touching what is already there.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTimer>

#include "main_window/log_model.h"
#include "main_window/text.h"

// The model's text as Qt text, every character unchanged.
QString toQString(const Text& text);
// Qt text as the model's text, every character unchanged.
Text fromQString(const QString& text);
// Text for display: control characters (0-31 and 127) become their visible Unicode
// symbols (U+2400-U+2421), so received bytes cannot disturb what is drawn.
QString visibleText(const Text& text);

class QtLogView : public QPlainTextEdit {
public:
    // The view hears the model until it is destroyed.
    QtLogView(LogModel& log, QWidget* parent = nullptr);
    ~QtLogView() override;

    // Draws the pieces appended since the last flush (the timer calls this).
    void flush();

    // How long appended pieces wait to be drawn together.
    static constexpr int flushDelayMs = 25;

private:
    void appended(const Text& piece);
    void replaced(const Text& whole);

    LogModel& log_;
    QString pending_;
    QTimer flushTimer_;
};
