#include "qt_log_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "qt_log_view_accessible.h"
#include "qt_text.h"

namespace {

constexpr int margin = LogLayout::margin;

int toInt(std::uint64_t n) {
    return static_cast<int>(std::min<std::uint64_t>(n, std::numeric_limits<int>::max()));
}

// The program's own decoded lines: the text colour taken halfway to the link colour (navy
// on white; a light blue on a dark theme), told from the board's lines without shouting.
QColor decodedColour(const QPalette& colours, QPalette::ColorGroup group) {
    const QColor text = colours.color(group, QPalette::Text);
    const QColor link = colours.color(group, QPalette::Link);
    return QColor((text.red() + link.red()) / 2, (text.green() + link.green()) / 2,
                  (text.blue() + link.blue()) / 2);
}

// A decoded line's UTF-8 as Qt's text.
QString fromDecoded(std::string_view bytes) {
    Text text;
    for (std::size_t i = 0; i < bytes.size();) appendCharacter(text, nextUtf8(bytes, i));
    return toQString(text);
}

}  // namespace

// The column of times at the view's left, in the room the view keeps there beside its
// viewport; the view paints it, from the same layout as the text.
class LogTimesColumn : public QWidget {
public:
    explicit LogTimesColumn(QtLogView* view) : QWidget(view), view_(view) {
        setFocusPolicy(Qt::NoFocus);
        setBackgroundRole(QPalette::Base);
        setAutoFillBackground(true);
    }
    // A time of day and the room on either side of it, a line to the right.
    int neededWidth() const {
        return fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) + 2 * margin + 1;
    }

protected:
    void paintEvent(QPaintEvent*) override { view_->paintTimes(this); }

private:
    QtLogView* view_;
};

QtLogView::QtLogView(LogModel& log, QWidget* parent, FramePacer* pacer)
    : QAbstractScrollArea(parent),
      log_(log),
      layout_(log),
      pacer_(pacer ? pacer : new FramePacer(this)) {
    installLogViewAccessible();
    setFocusPolicy(Qt::WheelFocus);  // as a text box: Tab, a click or the wheel
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    setAccessibleName(QStringLiteral("Log"));
    log_.onChange = [this](LogChange change) { changed(change); };
    fontChanged();
    replaced();
    timesChanged();
}

QtLogView::~QtLogView() {
    log_.onChange = nullptr;
    if (pacer_) pacer_->cancel(this);  // a window's pacer may outlive its views
}

void QtLogView::changed(LogChange change) {
    switch (change) {
        case LogChange::Replaced:
            replaced();
            break;
        case LogChange::Dropped:
            dropped();
            break;
        case LogChange::Grew:
            // The piece is in the store already; it is drawn in the next frame.
            if (pacer_) pacer_->request(this, [this] { flush(); });
            break;
        case LogChange::Times:
            timesChanged();
            break;
    }
}

void QtLogView::timesChanged() {
    const bool on = log_.timesShown();
    if (on == (times_ != nullptr)) return;
    if (on) {
        times_ = new LogTimesColumn(this);
        setViewportMargins(times_->neededWidth(), 0, 0, 0);
        placeTimes();
        times_->show();
    } else {
        delete std::exchange(times_, nullptr);
        setViewportMargins(0, 0, 0, 0);
    }
    relayout();  // the text's width changed
}

void QtLogView::placeTimes() {
    // In the room the viewport leaves at its left, inside the view's frame.
    if (!times_) return;
    const int width = viewportMargins().left();
    times_->setGeometry(viewport()->x() - width, viewport()->y(), width, viewport()->height());
}

QWidget* QtLogView::timesColumn() const {
    return times_;
}

bool QtLogView::timed(std::uint64_t line) const {
    if (line < log_.noteLines()) return false;
    return line + 1 < log_.lineCount() || log_.lineStart(line) < log_.size();
}

QString QtLogView::shownTime(std::uint64_t line) const {
    if (!timed(line)) return QString();
    return QString::fromLatin1(stamps_(log_.lineTime(line)).substr(LocalTimestamps::timeOfDay));
}

void QtLogView::redraw() {
    viewport()->update();
    if (times_) times_->update();
}

void QtLogView::paintTimes(QWidget* column) {
    QPainter painter(column);
    const QPalette& colours = palette();
    const int right = column->width() - 1;
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawLine(right, 0, right, column->height());
    // As the note: the program's words, not the board's.
    painter.setPen(colours.color(QPalette::Disabled, QPalette::Text));
    painter.setFont(font());
    // The column's top is the viewport's: rows scrolled above it are not drawn either.
    painter.setClipRect(0, margin, right, column->height() - margin);
    const int rowHeight = layout_.rowHeight();
    for (const LogLayout::Shown& s : layout_.shown()) {
        if (s.segment.index != 0) continue;  // a line's time beside its first row only
        const QString time = shownTime(s.segment.line);
        if (!time.isEmpty())
            painter.drawText(QRect(margin, s.y, right - margin, rowHeight),
                             Qt::AlignLeft | Qt::AlignTop, time);
    }
    layout_.forgetLayouts();
}

void QtLogView::replaced() {
    if (pacer_) pacer_->cancel(this);
    front_ = log_.front();
    frontMoved_ = false;
    layout_.reset();
    anchor_ = cursor_ = 0;
    dragging_ = false;
    updateBar();
    redraw();
}

void QtLogView::dropped() {
    // At once: what the view knew of may be gone from the store.
    anchor_ = log_.movedPosition(front_, anchor_);
    cursor_ = log_.movedPosition(front_, cursor_);
    layout_.dropped(front_);
    front_ = log_.front();
    frontMoved_ = true;
    if (pacer_) pacer_->request(this, [this] { flush(); });
}

void QtLogView::flush() {
    if (pacer_) pacer_->cancel(this);
    const bool grew = layout_.takeIn();
    if (!std::exchange(frontMoved_, false) && !grew) return;
    updateBar();
    redraw();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void QtLogView::fontChanged() {
    layout_.setFont(font());
    verticalScrollBar()->setSingleStep(1);
    if (times_) {
        setViewportMargins(times_->neededWidth(), 0, 0, 0);
        placeTimes();
    }
    relayout();
}

void QtLogView::relayout() {
    layout_.relayout();
    updateBar();
    redraw();
}

void QtLogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) fontChanged();
}

void QtLogView::resizeEvent(QResizeEvent* event) {
    // The viewport's resizes come here (QAbstractScrollArea passes them on), also when
    // the scroll bar comes or goes.
    QAbstractScrollArea::resizeEvent(event);
    placeTimes();
    relayout();
}

void QtLogView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    relayout();
}

// ---- Scrolling ----

void QtLogView::updateBar() {
    // The viewport's size as it is now: a hidden view's changes before it hears of them.
    layout_.setArea(viewport()->width(), viewport()->height());
    const Row end = layout_.settle();
    QScrollBar* bar = verticalScrollBar();
    settingBar_ = true;
    bar->setRange(0, toInt(end.segment.line));
    bar->setPageStep(std::max(1, toInt(layout_.knownLines() - end.segment.line)));
    bar->setValue(toInt(layout_.top().segment.line));
    settingBar_ = false;
    layout_.forgetLayouts();
}

void QtLogView::showTop() {
    settingBar_ = true;
    verticalScrollBar()->setValue(toInt(layout_.top().segment.line));
    settingBar_ = false;
    redraw();
}

void QtLogView::scrollContentsBy(int, int) {
    if (settingBar_) return;
    // The user moved the bar: its value is the top line.
    layout_.setTop({{static_cast<std::uint64_t>(verticalScrollBar()->value()), 0}, 0});
    showTop();
}

void QtLogView::wheelEvent(QWheelEvent* event) {
    wheelRest_ += event->angleDelta().y();
    const int steps = wheelRest_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRest_ -= steps * QWheelEvent::DefaultDeltasPerStep;
    if (steps != 0) {
        layout_.scrollRows(-steps * QApplication::wheelScrollLines());
        showTop();
    }
    event->accept();
}

void QtLogView::keyPressEvent(QKeyEvent* event) {
    const int page = std::max(1, layout_.visibleRows() - 1);
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::MoveToStartOfDocument) {
        layout_.scrollToTop();
        showTop();
    } else if (event == QKeySequence::MoveToEndOfDocument) {
        layout_.scrollToBottom();
        showTop();
    } else if (event->key() == Qt::Key_PageUp) {
        layout_.scrollRows(-page);
        showTop();
    } else if (event->key() == Qt::Key_PageDown) {
        layout_.scrollRows(page);
        showTop();
    } else if (event->key() == Qt::Key_Up) {
        layout_.scrollRows(-1);
        showTop();
    } else if (event->key() == Qt::Key_Down) {
        layout_.scrollRows(1);
        showTop();
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

// ---- Drawing ----

void QtLogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled
                                       : hasFocus() ? QPalette::Active
                                                    : QPalette::Inactive;
    const QPalette& colours = palette();
    const QColor ordinary = colours.color(group, QPalette::Text);
    const QColor note = colours.color(QPalette::Disabled, QPalette::Text);
    const QColor decoded = decodedColour(colours, group);
    QTextLayout::FormatRange selected;
    selected.format.setBackground(colours.brush(group, QPalette::Highlight));
    selected.format.setForeground(colours.brush(group, QPalette::HighlightedText));
    const std::uint64_t from = selectionStart(), to = selectionEnd();
    const std::uint64_t lines = layout_.knownLines();
    const int rowHeight = layout_.rowHeight();
    // Rows scrolled above the top are not drawn into the margin.
    painter.setClipRect(0, margin, viewport()->width(), viewport()->height() - margin);

    for (const LogLayout::Shown& s : layout_.shown()) {
        const LogLayout::Layout& layout = *s.layout;
        QList<QTextLayout::FormatRange> ranges;
        if (from < to && from <= layout.end && to > layout.start) {
            selected.start = layout.offsetOf(from);
            selected.length = layout.offsetOf(to) - selected.start;
            if (selected.length > 0) ranges.append(selected);
            // The line break is selected too: a space's width of highlight after the row.
            const std::uint64_t line = s.segment.line;
            const bool lastSegment = s.segment.index + 1 == layout_.segmentCount(line);
            if (lastSegment && line + 1 < lines && to > layout.end &&
                from < log_.lineStart(line + 1)) {
                const QTextLine last = layout.text->lineAt(layout.rows - 1);
                painter.fillRect(QRectF(margin + last.naturalTextWidth(), s.y + last.y(),
                                        layout_.lineBreakWidth(), rowHeight),
                                 selected.format.background());
            }
        }
        // The log's own note at the top and the program's decoded lines, not the board's.
        const std::uint64_t line = s.segment.line;
        painter.setPen(line < log_.noteLines()    ? note
                       : log_.lineIsDecoded(line) ? decoded
                                                  : ordinary);
        layout.text->draw(&painter, QPointF(margin, s.y), ranges);
    }
    layout_.forgetLayouts();
}

// ---- Selecting, copying, saving ----

void QtLogView::select(std::uint64_t anchor, std::uint64_t cursor) {
    anchor_ = std::min(anchor, log_.size());
    cursor_ = std::min(cursor, log_.size());
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this,
                                            std::max(0, layout_.visibleOffsetOf(selectionStart())),
                                            std::max(0, layout_.visibleOffsetOf(selectionEnd())));
        QAccessible::updateAccessibility(&event);
    }
}

void QtLogView::selectAll() {
    select(0, log_.size());
}

QString QtLogView::selectedText() const {
    QString text;
    log_.forEachRun(selectionStart(), selectionEnd(), [&](std::string_view piece, bool own) {
        text.append(own ? fromDecoded(piece)
                        : QString::fromLatin1(piece.data(), static_cast<qsizetype>(piece.size())));
    });
    return text;
}

QString QtLogView::copiedText() const {
    const std::uint64_t from = selectionStart(), to = selectionEnd();
    QString text;
    text.reserve(static_cast<qsizetype>(to - from));
    if (!log_.timesShown() || from == to) {
        appendCopied(text, from, to);
        return text;
    }
    // Each line after its time: a line whose text the selection holds some of, or an
    // empty one it holds whole.
    for (std::uint64_t line = log_.lineOf(from);; ++line) {
        const std::uint64_t start = std::max(from, log_.lineStart(line));
        const std::uint64_t end = std::min(to, log_.lineStart(line + 1));
        if (timed(line) && end > start &&
            (start < log_.lineTextEnd(line) || start == log_.lineStart(line))) {
            const std::string_view stamp = stamps_(log_.lineTime(line));
            text.append(QLatin1String(stamp.data(), static_cast<qsizetype>(stamp.size())));
            text.append(QLatin1Char(' '));
        }
        appendCopied(text, start, end);
        if (end >= to) break;
    }
    return text;
}

void QtLogView::appendCopied(QString& text, std::uint64_t from, std::uint64_t to) const {
    // A CR is part of a line end when an LF follows it, or when it ends the log (the
    // first half of a line end still coming, which the view does not draw either). Any
    // other CR is a character of its line and stays. A decoded line's UTF-8 holds no CR
    // but its line end's, so no character of it is cut there.
    const std::uint64_t size = log_.size();
    std::uint64_t pieceStart = from;
    log_.forEachRun(from, to, [&](std::string_view piece, bool own) {
        for (std::size_t i = 0; i < piece.size();) {
            const auto* cr =
                static_cast<const char*>(std::memchr(piece.data() + i, '\r', piece.size() - i));
            const std::size_t end = cr ? static_cast<std::size_t>(cr - piece.data()) : piece.size();
            if (own)
                text.append(fromDecoded(piece.substr(i, end - i)));
            else
                text.append(QLatin1String(piece.data() + i, static_cast<qsizetype>(end - i)));
            if (!cr) break;
            const std::uint64_t at = pieceStart + end;
            if (at + 1 < size && log_.at(at + 1) != '\n') text.append(QLatin1Char('\r'));
            i = end + 1;
        }
        pieceStart += piece.size();
    });
}

void QtLogView::copy() const {
    if (hasSelection()) QGuiApplication::clipboard()->setText(copiedText());
}

void QtLogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const std::uint64_t at = positionAt(event->position().toPoint());
    select(event->modifiers() & Qt::ShiftModifier ? anchor_ : at, at);
    dragging_ = true;
    dragPoint_ = event->position().toPoint();
}

void QtLogView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    dragPoint_ = event->position().toPoint();
    // Dragged beyond the top or the bottom: the view scrolls on while the button is held.
    if (dragPoint_.y() < 0 || dragPoint_.y() >= viewport()->height())
        autoScroll_.start(50, this);
    else
        autoScroll_.stop();
    select(anchor_, positionAt(dragPoint_));
}

void QtLogView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = false;
    autoScroll_.stop();
    // As text boxes do on X11: the selection is offered for a middle-click paste.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(copiedText(), QClipboard::Selection);
}

void QtLogView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const auto [first, last] = layout_.wordAt(positionAt(event->position().toPoint()));
    select(first, last);
}

void QtLogView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != autoScroll_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    if (!dragging_) {
        autoScroll_.stop();
        return;
    }
    layout_.scrollRows(dragPoint_.y() < 0 ? -1 : 1);
    showTop();
    select(anchor_, positionAt(dragPoint_));
}

void QtLogView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();  // the selection in the active colours
}

void QtLogView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

QMenu* QtLogView::createContextMenu() {
    auto* menu = new QMenu(this);
    QAction* copyAction = menu->addAction(tr("&Copy"), this, [this] { copy(); });
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    QAction* all = menu->addAction(tr("Select &All"), this, [this] { selectAll(); });
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(log_.size() > 0);
    menu->addSeparator();
    menu->addAction(tr("Save Log &As\u2026"), this, [this] { saveAs(); });
    return menu;
}

void QtLogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool QtLogView::saveTo(const QString& path, QString* error) const {
    // The log is written beside the file and put in its place: a pipe or a device named
    // here would be replaced by a file, so it is left alone.
    if (const QFileInfo target(path); target.exists() && !target.isFile()) {
        if (error) *error = tr("it is not a plain file");
        return false;
    }
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    // The bytes as kept: the board's lines a byte a character (as they came), the
    // program's decoded lines in UTF-8. A file of both reads right in an editor as long
    // as the board sent ASCII.
    const auto write = [&](std::string_view piece) {
        if (ok)
            ok = file.write(piece.data(), static_cast<qint64>(piece.size())) ==
                 static_cast<qint64>(piece.size());
    };
    if (!log_.timesShown()) {
        log_.forEachPiece(0, log_.size(), write);
    } else {
        // Each line after its time, gathered a MiB at a time.
        std::string out;
        for (std::uint64_t line = 0; line < log_.lineCount() && ok; ++line) {
            if (timed(line)) out.append(stamps_(log_.lineTime(line))).push_back(' ');
            log_.copyBytes(log_.lineStart(line), log_.lineStart(line + 1), out);
            if (out.size() >= (1u << 20)) {
                write(out);
                out.clear();
            }
        }
        write(out);
    }
    if (ok) ok = file.commit();
    if (!ok && error) *error = file.errorString();
    return ok;
}

void QtLogView::saveAs() {
    const QString path = QFileDialog::getSaveFileName(this, tr("Save Log As"), QString(),
                                                      tr("Text files (*.txt);;All files (*)"));
    if (path.isEmpty()) return;
    QString error;
    if (!saveTo(path, &error))
        QMessageBox::warning(this, tr("Save Log As"),
                             tr("The log was not saved to %1: %2").arg(path, error));
}
