#include "qt_log_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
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
#include <limits>

#include "qt_text.h"

namespace {

// Room between the frame and the text, as a text box leaves it.
constexpr int margin = 4;

bool isWordCharacter(unsigned char c) {
    return c == '_' || QChar(c).isLetterOrNumber();
}

int toInt(std::uint64_t n) {
    return static_cast<int>(std::min<std::uint64_t>(n, std::numeric_limits<int>::max()));
}

// What a screen reader is told of the log: a read-only multi-line text whose text is
// the lines on screen.
class LogViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogViewAccessible(QtLogView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    QtLogView* view() const { return static_cast<QtLogView*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return view()->visibleText();
        return QAccessibleWidget::text(t);
    }

    // The text interface, over the lines on screen.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !view()->hasSelection()) return;
        const int count = characterCount();
        const int from = view()->visibleOffsetOf(view()->selectionStart());
        const int to = view()->visibleOffsetOf(view()->selectionEnd());
        *start = from < 0 ? 0 : from;
        *end = to < 0 ? count : to;
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override {
        const std::uint64_t at = view()->cursorPosition();
        view()->select(at, at);
    }
    void setSelection(int, int start, int end) override {
        view()->select(view()->positionOfVisibleOffset(start),
                       view()->positionOfVisibleOffset(end));
    }
    int cursorPosition() const override {
        return std::max(0, view()->visibleOffsetOf(view()->cursorPosition()));
    }
    void setCursorPosition(int position) override {
        const std::uint64_t at = view()->positionOfVisibleOffset(position);
        view()->select(at, at);
    }
    QString text(int start, int end) const override {
        return view()->visibleText().mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(view()->visibleText().size()); }
    QRect characterRect(int offset) const override {
        const QRect r = view()->characterRect(view()->positionOfVisibleOffset(offset));
        if (r.isEmpty()) return r;
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        return view()->visibleOffsetOf(view()->positionAt(local));
    }
    void scrollToSubstring(int, int) override {}  // the substring is on screen already
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return QString();
    }
};

QAccessibleInterface* logViewAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("QtLogView") && object && object->isWidgetType())
        return new LogViewAccessible(static_cast<QtLogView*>(object));
    return nullptr;
}

}  // namespace

QtLogView::QtLogView(LogModel& log, QWidget* parent) : QAbstractScrollArea(parent), log_(log) {
    static const bool accessible = (QAccessible::installFactory(logViewAccessible), true);
    (void)accessible;
    setFocusPolicy(Qt::WheelFocus);  // as a text box: Tab, a click or the wheel
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    setAccessibleName(QStringLiteral("Log"));
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(flushDelayMs);
    connect(&flushTimer_, &QTimer::timeout, this, [this] { flush(); });
    log_.onChange = [this](LogChange change) { changed(change); };
    fontChanged();
    replaced();
}

QtLogView::~QtLogView() {
    log_.onChange = nullptr;
}

void QtLogView::changed(LogChange change) {
    if (change == LogChange::Replaced) {
        replaced();
        return;
    }
    // The piece is in the store already; it is drawn with the next batch.
    if (pending_) return;
    pending_ = true;
    flushTimer_.start();
}

void QtLogView::replaced() {
    flushTimer_.stop();
    pending_ = false;
    layouts_.clear();
    knownSize_ = log_.size();
    knownLines_ = log_.lineCount();
    anchor_ = cursor_ = 0;
    dragging_ = false;
    top_ = Row();
    follow_ = true;
    updateBar();
    viewport()->update();
}

void QtLogView::flush() {
    flushTimer_.stop();
    pending_ = false;
    if (knownSize_ == log_.size()) return;
    // The line that was last may have grown: its last segment is laid out again.
    const std::uint64_t last = knownLines_ - 1;
    layouts_.erase(layouts_.lower_bound({last, 0}), layouts_.end());
    knownSize_ = log_.size();
    knownLines_ = log_.lineCount();
    updateBar();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void QtLogView::fontChanged() {
    pictures_.reset();
    rowHeight_ = std::max(1, QFontMetrics(font()).lineSpacing());
    verticalScrollBar()->setSingleStep(1);
    relayout();
}

void QtLogView::relayout() {
    layouts_.clear();
    top_.row = 0;
    updateBar();
    viewport()->update();
}

void QtLogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) fontChanged();
}

void QtLogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void QtLogView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    relayout();
}

// ---- Lines, segments and their layouts ----

std::uint64_t QtLogView::textEnd(std::uint64_t line) const {
    if (line + 1 < knownLines_) return log_.lineTextEnd(line);
    // The last line known may have grown since: draw what was taken in.
    const std::uint64_t start = log_.lineStart(line);
    std::uint64_t end = std::min(log_.lineTextEnd(line), knownSize_);
    if (end > start && end == knownSize_ && log_.at(end - 1) == '\r') --end;
    return std::max(start, end);
}

std::uint64_t QtLogView::segmentCount(std::uint64_t line) const {
    const std::uint64_t length = textEnd(line) - log_.lineStart(line);
    return std::max<std::uint64_t>(1, (length + segmentBytes - 1) / segmentBytes);
}

QtLogView::Segment QtLogView::next(Segment s) const {
    if (s.index + 1 < segmentCount(s.line)) return {s.line, s.index + 1};
    return {s.line + 1, 0};
}

QtLogView::Segment QtLogView::previous(Segment s) const {
    if (s.index > 0) return {s.line, s.index - 1};
    if (s.line == 0) return s;
    return {s.line - 1, segmentCount(s.line - 1) - 1};
}

// Asking the fonts for these symbols reads the fallback fonts too: a start-up's worth of
// work that only a log with a control character in sight needs.
bool QtLogView::pictures() const {
    if (!pictures_) pictures_ = drawsControlPictures(font());
    return *pictures_;
}

QString QtLogView::shownBytes(std::uint64_t start, std::uint64_t end) const {
    QString shown(static_cast<qsizetype>(end - start), Qt::Uninitialized);
    QChar* to = shown.data();
    log_.forEachPiece(start, end, [&](std::string_view piece) {
        for (unsigned char c : piece)
            *to++ = isControlCharacter(c) ? shownControl(c, pictures()) : QChar(c);
    });
    return shown;
}

QString QtLogView::shownLine(std::uint64_t line) const {
    if (line >= knownLines_) return QString();
    return shownBytes(log_.lineStart(line), textEnd(line));
}

int QtLogView::textWidth() const {
    // Never so narrow that a long line becomes thousands of rows.
    return std::max(viewport()->width() - 2 * margin, 8 * QFontMetrics(font()).averageCharWidth());
}

const QtLogView::Layout& QtLogView::layoutOf(Segment s) const {
    const std::uint64_t lineStart = log_.lineStart(s.line);
    const std::uint64_t start = lineStart + s.index * segmentBytes;
    const std::uint64_t end = std::min(textEnd(s.line), start + segmentBytes);
    auto found = layouts_.find(s);
    if (found != layouts_.end() && found->second.start == start && found->second.end == end)
        return found->second;
    Layout& layout = layouts_[s];
    layout.start = start;
    layout.end = end;
    layout.text = std::make_unique<QTextLayout>(shownBytes(start, end), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.text->setTextOption(option);
    layout.text->setCacheEnabled(true);
    const int width = textWidth();
    int rows = 0;
    layout.text->beginLayout();
    for (QTextLine row = layout.text->createLine(); row.isValid();
         row = layout.text->createLine()) {
        row.setLineWidth(width);
        row.setPosition(QPointF(0, rows * rowHeight_));
        ++rows;
    }
    layout.text->endLayout();
    layout.rows = std::max(1, rows);
    return layout;
}

std::vector<QtLogView::Shown> QtLogView::shown() const {
    std::vector<Shown> out;
    const int height = viewport()->height();
    int y = margin - top_.row * rowHeight_;
    for (Segment s = top_.segment; s.line < knownLines_ && y < height; s = next(s)) {
        const Layout& layout = layoutOf(s);
        out.push_back({s, &layout, y});
        y += layout.rows * rowHeight_;
    }
    return out;
}

void QtLogView::forgetLayouts() const {
    const std::size_t keep = 4 * static_cast<std::size_t>(visibleRows()) + 16;
    if (layouts_.size() <= keep) return;
    const Segment top = top_.segment;
    const Segment lastOnScreen{top.line + static_cast<std::uint64_t>(visibleRows()) + 1, 0};
    const Segment firstAtBottom = bottom().segment;
    for (auto it = layouts_.begin(); it != layouts_.end();) {
        const Segment s = it->first;
        if ((s >= top && s <= lastOnScreen) || s >= firstAtBottom)
            ++it;
        else
            it = layouts_.erase(it);
    }
}

int QtLogView::visibleRows() const {
    return std::max(1, (viewport()->height() - margin) / rowHeight_);
}

QtLogView::Row QtLogView::bottom() const {
    // From the newest segment upwards, until a screenful of rows is filled.
    const int wanted = visibleRows();
    int rows = 0;
    Segment s{knownLines_ - 1, segmentCount(knownLines_ - 1) - 1};
    for (;;) {
        const int r = layoutOf(s).rows;
        if (rows + r >= wanted) return {s, rows + r - wanted};
        rows += r;
        if (s == Segment{0, 0}) return {};
        s = previous(s);
    }
}

// ---- Scrolling ----

void QtLogView::updateBar() {
    const Row end = bottom();
    QScrollBar* bar = verticalScrollBar();
    settingBar_ = true;
    bar->setRange(0, toInt(end.segment.line));
    bar->setPageStep(std::max(1, toInt(knownLines_ - end.segment.line)));
    if (follow_ || top_ > end) {
        top_ = end;
        follow_ = true;
    }
    bar->setValue(toInt(top_.segment.line));
    settingBar_ = false;
    forgetLayouts();
}

void QtLogView::setTop(Row top) {
    const Row end = bottom();
    follow_ = top >= end;
    top_ = follow_ ? end : top;
    settingBar_ = true;
    verticalScrollBar()->setValue(toInt(top_.segment.line));
    settingBar_ = false;
    viewport()->update();
}

void QtLogView::scrollContentsBy(int, int) {
    if (settingBar_) return;
    // The user moved the bar: its value is the top line.
    setTop({{static_cast<std::uint64_t>(verticalScrollBar()->value()), 0}, 0});
}

void QtLogView::scrollRows(int rows) {
    Row top = top_;
    for (; rows < 0; ++rows) {
        if (top.row > 0) {
            --top.row;
        } else if (top.segment != Segment{0, 0}) {
            top.segment = previous(top.segment);
            top.row = layoutOf(top.segment).rows - 1;
        }
    }
    const Row end = bottom();
    for (; rows > 0 && top < end; --rows) {
        if (++top.row >= layoutOf(top.segment).rows) {
            top.segment = next(top.segment);
            top.row = 0;
        }
    }
    setTop(top);
}

void QtLogView::scrollToTop() {
    setTop({});
}

void QtLogView::scrollToBottom() {
    setTop(bottom());
}

void QtLogView::wheelEvent(QWheelEvent* event) {
    wheelRest_ += event->angleDelta().y();
    const int steps = wheelRest_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRest_ -= steps * QWheelEvent::DefaultDeltasPerStep;
    if (steps != 0) scrollRows(-steps * QApplication::wheelScrollLines());
    event->accept();
}

void QtLogView::keyPressEvent(QKeyEvent* event) {
    const int page = std::max(1, visibleRows() - 1);
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::MoveToStartOfDocument) {
        scrollToTop();
    } else if (event == QKeySequence::MoveToEndOfDocument) {
        scrollToBottom();
    } else if (event->key() == Qt::Key_PageUp) {
        scrollRows(-page);
    } else if (event->key() == Qt::Key_PageDown) {
        scrollRows(page);
    } else if (event->key() == Qt::Key_Up) {
        scrollRows(-1);
    } else if (event->key() == Qt::Key_Down) {
        scrollRows(1);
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
    painter.setPen(colours.color(group, QPalette::Text));
    QTextLayout::FormatRange selected;
    selected.format.setBackground(colours.brush(group, QPalette::Highlight));
    selected.format.setForeground(colours.brush(group, QPalette::HighlightedText));
    const std::uint64_t from = selectionStart(), to = selectionEnd();
    const int lineBreakWidth = QFontMetrics(font()).horizontalAdvance(QLatin1Char(' '));
    // Rows scrolled above the top are not drawn into the margin.
    painter.setClipRect(0, margin, viewport()->width(), viewport()->height() - margin);

    for (const Shown& s : shown()) {
        const Layout& layout = *s.layout;
        QList<QTextLayout::FormatRange> ranges;
        if (from < to && from <= layout.end && to > layout.start) {
            selected.start = static_cast<int>(std::max(from, layout.start) - layout.start);
            selected.length =
                static_cast<int>(std::min(to, layout.end) - layout.start) - selected.start;
            if (selected.length > 0) ranges.append(selected);
            // The line break is selected too: a space's width of highlight after the row.
            const std::uint64_t line = s.segment.line;
            const bool lastSegment = s.segment.index + 1 == segmentCount(line);
            if (lastSegment && line + 1 < knownLines_ && to > layout.end &&
                from < log_.lineStart(line + 1)) {
                const QTextLine last = layout.text->lineAt(layout.rows - 1);
                painter.fillRect(QRectF(margin + last.naturalTextWidth(), s.y + last.y(),
                                        lineBreakWidth, rowHeight_),
                                 selected.format.background());
            }
        }
        layout.text->draw(&painter, QPointF(margin, s.y), ranges);
    }
    forgetLayouts();
}

QRect QtLogView::characterRect(std::uint64_t pos) const {
    if (pos > knownSize_) return QRect();
    const std::uint64_t line = log_.lineOf(pos);
    const std::uint64_t start = log_.lineStart(line);
    const Segment wanted{line, std::min((pos - start) / segmentBytes, segmentCount(line) - 1)};
    if (wanted < top_.segment) return QRect();
    for (const Shown& s : shown()) {
        if (s.segment != wanted) continue;
        const Layout& layout = *s.layout;
        const int at = static_cast<int>(std::min(pos, layout.end) - layout.start);
        const QTextLine row = layout.text->lineForTextPosition(at);
        if (!row.isValid()) return QRect();
        const qreal x = row.cursorToX(at);
        const qreal after = at < row.textStart() + row.textLength()
                                ? row.cursorToX(at + 1)
                                : x + QFontMetrics(font()).horizontalAdvance(QLatin1Char(' '));
        const QRect r(margin + qRound(x), s.y + qRound(row.y()), std::max(1, qRound(after - x)),
                      rowHeight_);
        if (r.bottom() < 0 || r.top() >= viewport()->height()) return QRect();
        return r;
    }
    return QRect();
}

std::uint64_t QtLogView::positionAt(QPoint point) const {
    const std::vector<Shown> segments = shown();
    if (segments.empty()) return knownSize_;
    if (point.y() < 0) {
        // Above the first row drawn: the start of that row.
        const Layout& layout = *segments.front().layout;
        return layout.start + static_cast<std::uint64_t>(layout.text->lineAt(top_.row).textStart());
    }
    for (const Shown& s : segments) {
        const Layout& layout = *s.layout;
        if (point.y() >= s.y + layout.rows * rowHeight_) continue;
        const int row = std::clamp((point.y() - s.y) / rowHeight_, 0, layout.rows - 1);
        const int at = layout.text->lineAt(row).xToCursor(point.x() - margin);
        return layout.start + static_cast<std::uint64_t>(at);
    }
    // Below the last row drawn: the end of what is drawn.
    return segments.back().layout->end;
}

// ---- Selecting, copying, saving ----

void QtLogView::select(std::uint64_t anchor, std::uint64_t cursor) {
    anchor_ = std::min(anchor, log_.size());
    cursor_ = std::min(cursor, log_.size());
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this, std::max(0, visibleOffsetOf(selectionStart())),
                                            std::max(0, visibleOffsetOf(selectionEnd())));
        QAccessible::updateAccessibility(&event);
    }
}

void QtLogView::selectAll() {
    select(0, log_.size());
}

QString QtLogView::selectedText() const {
    std::string bytes;
    log_.copyBytes(selectionStart(), selectionEnd(), bytes);
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void QtLogView::copy() const {
    if (hasSelection()) QGuiApplication::clipboard()->setText(selectedText());
}

void QtLogView::selectWordAt(std::uint64_t pos) {
    const std::uint64_t line = log_.lineOf(pos);
    const std::uint64_t start = log_.lineStart(line), end = textEnd(line);
    if (pos >= end) {
        select(pos, pos);
        return;
    }
    const bool word = isWordCharacter(log_.at(pos));
    std::uint64_t first = pos, last = pos + 1;
    if (word) {
        while (first > start && isWordCharacter(log_.at(first - 1))) --first;
        while (last < end && isWordCharacter(log_.at(last))) ++last;
    }
    select(first, last);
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
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void QtLogView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    selectWordAt(positionAt(event->position().toPoint()));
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
    scrollRows(dragPoint_.y() < 0 ? -1 : 1);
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
    log_.forEachPiece(0, log_.size(), [&](std::string_view piece) {
        if (ok)
            ok = file.write(piece.data(), static_cast<qint64>(piece.size())) ==
                 static_cast<qint64>(piece.size());
    });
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

// ---- The lines on screen, for screen readers ----

QString QtLogView::visibleText() const {
    QString text;
    const std::vector<Shown> segments = shown();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0 && segments[i].segment.line != segments[i - 1].segment.line)
            text.append(QLatin1Char('\n'));
        text.append(segments[i].layout->text->text());
    }
    return text;
}

std::uint64_t QtLogView::positionOfVisibleOffset(int offset) const {
    const std::vector<Shown> segments = shown();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Layout& layout = *segments[i].layout;
        if (i > 0 && segments[i].segment.line != segments[i - 1].segment.line) --offset;
        const int length = static_cast<int>(layout.end - layout.start);
        if (offset <= length || i + 1 == segments.size())
            return layout.start + static_cast<std::uint64_t>(std::clamp(offset, 0, length));
        offset -= length;
    }
    return knownSize_;
}

int QtLogView::visibleOffsetOf(std::uint64_t pos) const {
    const std::vector<Shown> segments = shown();
    int offset = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Layout& layout = *segments[i].layout;
        if (i > 0 && segments[i].segment.line != segments[i - 1].segment.line) ++offset;
        if (pos < layout.start) return -1;
        const bool lastOfLine =
            i + 1 == segments.size() || segments[i + 1].segment.line != segments[i].segment.line;
        const std::uint64_t after =
            lastOfLine ? log_.lineStart(segments[i].segment.line + 1) : layout.end;
        if (pos < after || (i + 1 == segments.size() && pos == after))
            return offset + static_cast<int>(std::min(pos, layout.end) - layout.start);
        offset += static_cast<int>(layout.end - layout.start);
    }
    return -1;
}
