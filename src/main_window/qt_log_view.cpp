/*
 * Converts between the model's UTF-16 text and Qt strings, and draws the log in a read-only
 * QPlainTextEdit. The model's append callback feeds appended, which turns each piece into display
 * text in pending_ and starts a single-shot timer; when the timer fires, flush inserts the whole
 * batch at the document's end as one edit. The constructor, the replace callback and a font change
 * that alters control-picture support all go through replaced, which drops anything pending and
 * redraws the whole text scrolled to the bottom. The destructor clears both callbacks so the model
 * stops calling into the view.
 */
#include "main_window/qt_log_view.h"

#include <QEvent>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTextCursor>

namespace {

// Without the Control Pictures symbols every control character shows as the same middle dot; with
// them 0x00-0x1F map to U+2400-U+241F (LF, 0x0A, to U+240A) and DEL to U+2421.
QChar shownControl(char16_t c, bool pictures) {
    if (!pictures) return QChar(u'\u00B7');
    return QChar(c == 0x7F ? char16_t(0x2421) : char16_t(0x2400 + c));
}

bool isControl(char16_t c) {
    return c < 0x20 || c == 0x7F;
}

// Appends text to out as the log shows it: CR is dropped and LF starts a new line,
// so "\r\n" split across two pieces needs no special care; other control characters
// are shown as symbols.
void appendLogLines(QString& out, const Text& text, bool pictures) {
    out.reserve(out.size() + static_cast<qsizetype>(text.size()));
    for (char16_t c : text) {
        if (c == u'\r') continue;
        if (c == u'\n')
            out.append(QChar(u'\n'));
        else if (isControl(c))
            out.append(shownControl(c, pictures));
        else
            out.append(QChar(c));
    }
}

}  // namespace

// Both conversions reinterpret the UTF-16 code units in place, so surrogate pairs and lone
// surrogates pass through untouched.
QString toQString(const Text& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

Text fromQString(const QString& text) {
    return Text(reinterpret_cast<const char16_t*>(text.utf16()),
                static_cast<std::size_t>(text.size()));
}

// Checks each of the 34 code points U+2400-U+2421 and stops at the first one the font lacks.
bool drawsControlPictures(const QFont& font) {
    const QFontMetrics metrics(font);
    for (char32_t c = 0x2400; c <= 0x2421; ++c)
        if (!metrics.inFontUcs4(c)) return false;
    return true;
}

// Unlike appendLogLines, CR and LF become symbols here too, so the result always stays on one
// visual line.
QString visibleText(const Text& text, bool pictures) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (char16_t c : text) out.append(isControl(c) ? shownControl(c, pictures) : QChar(c));
    return out;
}

QtLogView::QtLogView(LogModel& log, QWidget* parent) : QPlainTextEdit(parent), log_(log) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    // The timer runs once per batch: started by the first piece after a flush, it lets every piece
    // arriving within flushDelayMs be drawn together.
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(flushDelayMs);
    connect(&flushTimer_, &QTimer::timeout, this, [this] { flush(); });
    log_.onAppended = [this](const Text& piece) { appended(piece); };
    log_.onReplaced = [this](const Text& whole) { replaced(whole); };
    // Decided before the first draw, because replaced renders control characters according to
    // pictures_.
    pictures_ = drawsControlPictures(font());
    replaced(log_.text());
}

void QtLogView::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        const bool pictures = drawsControlPictures(font());
        // The same answer leaves the document alone; only a change of symbols needs the whole text
        // rendered again.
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
    // A running timer is not restarted, so a steady stream is still drawn every flushDelayMs
    // instead of being put off indefinitely.
    if (!flushTimer_.isActive()) flushTimer_.start();
}

void QtLogView::replaced(const Text& whole) {
    // Pending pieces belong to the old text; stopping the timer and clearing them keeps a later
    // flush from adding them after the new one.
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
    // One edit block makes the batch a single document change.
    end.beginEditBlock();
    end.insertText(pending_);
    end.endEditBlock();
    pending_.clear();
    if (atBottom) bar->setValue(bar->maximum());
}
