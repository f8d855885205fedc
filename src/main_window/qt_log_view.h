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
// Whether the font has the Control Pictures symbols (U+2400-U+2421) for every
// control character; many desktops lack them.
bool drawsControlPictures(const QFont& font);
// Text for display: control characters (0-31 and 127) become their Control Pictures
// symbols, or a middle dot where the font lacks those, so that received bytes cannot
// disturb what is drawn. The model keeps the characters themselves.
QString visibleText(const Text& text, bool pictures);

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
