#include "qt_log_view.h"

#include <QEvent>
#include <QScrollBar>
#include <QTextCursor>

#include "qt_text.h"

namespace {

// Appends text to out as the log shows it: CR is dropped and LF starts a new line,
// so "\r\n" split across two pieces needs no special care; other control characters
// are shown as symbols.
void appendLogLines(QString& out, const Text& text, bool pictures) {
    out.reserve(out.size() + static_cast<qsizetype>(text.size()));
    for (char16_t c : text) {
        if (c == u'\r') continue;
        if (c == u'\n')
            out.append(QChar(u'\n'));
        else if (isControlCharacter(c))
            out.append(shownControl(c, pictures));
        else
            out.append(QChar(c));
    }
}

}  // namespace

QtLogView::QtLogView(LogModel& log, QWidget* parent) : QPlainTextEdit(parent), log_(log) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(flushDelayMs);
    connect(&flushTimer_, &QTimer::timeout, this, [this] { flush(); });
    log_.onAppended = [this](const Text& piece) { appended(piece); };
    log_.onReplaced = [this](const Text& whole) { replaced(whole); };
    pictures_ = drawsControlPictures(font());
    replaced(log_.text());
}

void QtLogView::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        const bool pictures = drawsControlPictures(font());
        if (pictures == pictures_) return;
        pictures_ = pictures;
        replaced(log_.text());
    }
}

QtLogView::~QtLogView() {
    log_.onAppended = nullptr;
    log_.onReplaced = nullptr;
}

void QtLogView::appended(const Text& piece) {
    appendLogLines(pending_, piece, pictures_);
    if (!flushTimer_.isActive()) flushTimer_.start();
}

void QtLogView::replaced(const Text& whole) {
    flushTimer_.stop();
    pending_.clear();
    QString text;
    appendLogLines(text, whole, pictures_);
    setPlainText(text);
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void QtLogView::flush() {
    flushTimer_.stop();
    if (pending_.isEmpty()) return;
    QScrollBar* bar = verticalScrollBar();
    // Follow the newest line unless the user has scrolled up to read something.
    const bool atBottom = bar->value() >= bar->maximum();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    end.insertText(pending_);
    end.endEditBlock();
    pending_.clear();
    if (atBottom) bar->setValue(bar->maximum());
}
