// The log drawn as a read-only plain-text view. Appended pieces are collected and
// drawn together a few times a second, at the end of the document, without
// touching what is already there.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTimer>

#include "base/text.h"
#include "window/log_model.h"

class QtLogView : public QPlainTextEdit {
public:
    // The view hears the model until it is destroyed.
    QtLogView(LogModel& log, QWidget* parent = nullptr);
    ~QtLogView() override;

    // Draws the pieces appended since the last flush (the timer calls this).
    void flush();

    // How long appended pieces wait to be drawn together.
    static constexpr int flushDelayMs = 25;

protected:
    void changeEvent(QEvent* event) override;

private:
    void appended(const Text& piece);
    void replaced(const Text& whole);

    LogModel& log_;
    bool pictures_ = false;  // the font draws control characters' symbols
    QString pending_;
    QTimer flushTimer_;
};
