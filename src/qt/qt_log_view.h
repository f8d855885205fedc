// The log drawn as a read-only text box that paints only the lines it shows, straight
// from the log's store, the way viewers of large log files do. Where the lines go is
// LogLayout's work (qt_log_layout.h); the view draws them and takes the user's keys,
// wheel and mouse.
//
// The vertical scroll bar counts the log's lines (from LF to LF): its value is the line
// drawn at the top, its maximum the top line when the newest line sits at the bottom.
// Long lines wrap at the view's width; only the lines drawn (and, for the bar's maximum,
// the last screenful) are ever laid out, so a line wrapped into several rows still counts
// one on the bar, while the wheel, the arrow keys and Page Up/Down move by rows. An
// appended piece costs nothing here until the next frame (FramePacer): what was added
// meanwhile is taken in and drawn once a frame at most, however fast it comes.
//
// When the log drops its oldest lines, the view moves along with what it shows: the top
// line, the selection and the scroll bar stay on the same text, or go to the top of
// what is kept when their text went. The log's note line at the top is drawn in the
// colour of disabled text, so that it is not taken for a line of the board's.
//
// The log's decoded lines (the program's own words, such as a message text decoded from
// UCS2) are drawn from their UTF-8, in a colour between the text's and the links' (navy
// on white), so that they are told from the board's lines without standing out. Their
// characters are selected, copied and read to screen readers as the text they were.
//
// When the log's times are shown (LogModel::showTimes), a narrow column at the left, beside
// the text, gives each line's time of day to the millisecond ("10:05:00.123", local time;
// the date is in Copy and Save Log As); the text moves right by the column's width and
// wraps a little earlier. With the times off the view is as it was without them.
//
// The view keeps no text of its own. A selection is a range of bytes of the log. Copy
// gives its characters with each line end as one LF, as a text box gives them, so that
// a pasted line carries no CR into a terminal or an editor; Save Log As writes the log's
// bytes exactly as they are kept (the decoded lines in UTF-8). With the times shown, each
// line copied or saved starts with its time, "2026-12-13 10:05:00.123 " (local time).
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <cstdint>

#include "qt_frame_pacer.h"
#include "qt_log_layout.h"
#include "units/local_time.h"
#include "window/log_model.h"

class QMenu;
class LogTimesColumn;

class QtLogView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // The view hears the model until it is destroyed. It draws in the frames of the
    // pacer given (its window's, so that the window's parts are drawn together), or of
    // one of its own.
    QtLogView(LogModel& log, QWidget* parent = nullptr, FramePacer* pacer = nullptr);
    ~QtLogView() override;

    // Takes in what was appended since the last flush and draws it (each frame calls this).
    void flush();

    // The longest appended pieces wait to be drawn together: a frame.
    static constexpr int flushDelayMs = FramePacer::frameMs;

    // What the user can do, also from the context menu.
    void selectAll();
    void copy() const;
    // Writes the log's bytes exactly (each line after its time when the times are shown),
    // through a temporary file renamed over the target; on failure says why in `error`
    // and leaves an existing file as it was.
    bool saveTo(const QString& path, QString* error = nullptr) const;
    // The menu of a right click: Copy, Select All, Save Log As… (the caller owns it).
    QMenu* createContextMenu();

    // The selected characters, exactly as the log holds them: a byte a character, but
    // for the decoded lines' characters.
    QString selectedText() const;
    // The same as Copy puts it on the clipboard: each line end (CR LF, or LF) one LF;
    // with the times shown, each line whose text is selected (in part or whole) after
    // its time.
    QString copiedText() const;
    bool hasSelection() const { return anchor_ != cursor_; }

    // What is drawn: the bytes and lines taken in at the last flush, the line at the top,
    // whether the view follows the newest line, a line as drawn (control characters as
    // symbols), and where a character is drawn (in the viewport; empty when not shown).
    std::uint64_t shownSize() const { return layout_.knownSize(); }
    std::uint64_t shownLines() const { return layout_.knownLines(); }
    std::uint64_t firstVisibleLine() const { return layout_.top().segment.line; }
    bool followsNewest() const { return layout_.follows(); }
    QString shownLine(std::uint64_t line) const { return layout_.shownLine(line); }
    QRect characterRect(std::uint64_t pos) const { return layout_.characterRect(pos); }
    // The position of the character boundary nearest to a point of the viewport.
    std::uint64_t positionAt(QPoint point) const { return layout_.positionAt(point); }
    // Where the lines go in the viewport (also the lines on screen for screen readers).
    const LogLayout& layout() const { return layout_; }
    // The column of times at the left: null while the times are not shown.
    QWidget* timesColumn() const;
    // The time drawn beside a line ("10:05:00.123"); empty for a line that has none (the
    // note, the empty line after the last line end).
    QString shownTime(std::uint64_t line) const;

    void select(std::uint64_t anchor, std::uint64_t cursor);
    std::uint64_t selectionStart() const { return std::min(anchor_, cursor_); }
    std::uint64_t selectionEnd() const { return std::max(anchor_, cursor_); }
    std::uint64_t cursorPosition() const { return cursor_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class LogTimesColumn;
    using Row = LogLayout::Row;

    void changed(LogChange change);
    void timesChanged();  // the column comes or goes
    void placeTimes();    // the column beside the viewport
    void redraw();        // the text and the times
    void paintTimes(QWidget* column);
    // Whether the line has a time to give: not the note, nor the empty newest line.
    bool timed(std::uint64_t line) const;
    // The characters of [from, to) as Copy gives them, appended to text.
    void appendCopied(QString& text, std::uint64_t from, std::uint64_t to) const;
    void replaced();
    void dropped();
    void fontChanged();
    void relayout();   // the width or the font changed
    void updateBar();  // range from the lines known; the top row when following
    void showTop();    // the bar and the drawing follow the layout's new top
    void saveAs();

    LogModel& log_;
    LogLayout layout_;
    LogTimesColumn* times_ = nullptr;  // while the times are shown
    mutable LocalTimestamps stamps_;
    QPointer<FramePacer> pacer_;
    LogModel::Front front_;    // the log's front when the view last heard of it
    bool frontMoved_ = false;  // lines were dropped since the last flush

    bool settingBar_ = false;  // the view moves the bar itself
    int wheelRest_ = 0;        // wheel turns short of a row

    std::uint64_t anchor_ = 0, cursor_ = 0;  // the selection, as byte positions
    bool dragging_ = false;
    QPoint dragPoint_;
    QBasicTimer autoScroll_;
};
