// The log drawn as a read-only text box that paints only the lines it shows, straight
// from the log's store, the way viewers of large log files do.
//
// The vertical scroll bar counts the log's lines (from LF to LF): its value is the line
// drawn at the top, its maximum the top line when the newest line sits at the bottom.
// Long lines wrap at the view's width; only the lines drawn (and, for the bar's maximum,
// the last screenful) are ever laid out, so a line wrapped into several rows still counts
// one on the bar, while the wheel, the arrow keys and Page Up/Down move by rows. A line
// is laid out in segments of at most segmentBytes characters, each starting a row of its
// own, so that even a line of megabytes costs only the segments on screen. An
// appended piece costs nothing here until the next batch: a timer takes in what was
// added a few times a second and draws it on the next frame.
//
// The view keeps no text of its own. A selection is a range of bytes of the log, so
// copying gives exactly the log's characters, CR LF between lines included.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "window/log_model.h"

class QMenu;
class QTextLayout;

class QtLogView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // The view hears the model until it is destroyed.
    QtLogView(LogModel& log, QWidget* parent = nullptr);
    ~QtLogView() override;

    // Takes in what was appended since the last flush and draws it (the timer calls this).
    void flush();

    // How long appended pieces wait to be drawn together.
    static constexpr int flushDelayMs = 25;
    // The most characters laid out together: a longer line breaks its row there too.
    static constexpr std::uint64_t segmentBytes = 2048;

    // What the user can do, also from the context menu.
    void selectAll();
    void copy() const;
    // Writes the log's bytes exactly, through a temporary file renamed over the target;
    // on failure says why in `error` and leaves an existing file as it was.
    bool saveTo(const QString& path, QString* error = nullptr) const;
    // The menu of a right click: Copy, Select All, Save Log As… (the caller owns it).
    QMenu* createContextMenu();

    // The selected characters, exactly as the log holds them.
    QString selectedText() const;
    bool hasSelection() const { return anchor_ != cursor_; }

    // What is drawn: the bytes and lines taken in at the last flush, the line at the top,
    // whether the view follows the newest line, a line as drawn (control characters as
    // symbols), and where a character is drawn (in the viewport; empty when not shown).
    std::uint64_t shownSize() const { return knownSize_; }
    std::uint64_t shownLines() const { return knownLines_; }
    std::uint64_t firstVisibleLine() const { return top_.segment.line; }
    bool followsNewest() const { return follow_; }
    QString shownLine(std::uint64_t line) const;
    QRect characterRect(std::uint64_t pos) const;
    // The position of the character boundary nearest to a point of the viewport.
    std::uint64_t positionAt(QPoint point) const;

    // The lines on screen as one text (lines joined by LF), for screen readers, and the
    // log position of each of its offsets.
    QString visibleText() const;
    std::uint64_t positionOfVisibleOffset(int offset) const;
    int visibleOffsetOf(std::uint64_t pos) const;  // -1 when not on screen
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
    // A segment of a line, laid out at the view's width.
    struct Segment {
        std::uint64_t line = 0, index = 0;
        auto operator<=>(const Segment&) const = default;
    };
    struct Layout {
        std::uint64_t start = 0, end = 0;  // the characters drawn, [start, end)
        int rows = 1;
        std::unique_ptr<QTextLayout> text;
    };
    // A row of the log: a segment and a row of its layout.
    struct Row {
        Segment segment;
        int row = 0;
        auto operator<=>(const Row&) const = default;
    };
    // A segment on screen: where it is drawn.
    struct Shown {
        Segment segment;
        const Layout* layout;
        int y;
    };

    void changed(LogChange change);
    void replaced();
    void fontChanged();
    void relayout();  // the width or the font changed
    std::uint64_t textEnd(std::uint64_t line) const;
    // Bytes of the log as drawn: control characters as symbols.
    QString shownBytes(std::uint64_t start, std::uint64_t end) const;
    std::uint64_t segmentCount(std::uint64_t line) const;
    Segment next(Segment s) const;
    Segment previous(Segment s) const;
    const Layout& layoutOf(Segment s) const;
    // The segments on screen, from the top.
    std::vector<Shown> shown() const;
    void forgetLayouts() const;  // keeps those of the lines on screen and at the bottom
    int textWidth() const;
    int visibleRows() const;
    Row bottom() const;  // the top row when the newest line sits at the bottom
    void updateBar();    // range from the lines known; the top row when following
    void setTop(Row top);
    void scrollRows(int rows);
    void scrollToTop();
    void scrollToBottom();
    void selectWordAt(std::uint64_t pos);
    void saveAs();
    bool pictures() const;  // the font draws control characters' symbols

    LogModel& log_;
    mutable std::optional<bool> pictures_;  // asked when a control character is first shown
    int rowHeight_ = 1;
    QTimer flushTimer_;
    bool pending_ = false;  // something was appended since the last flush

    std::uint64_t knownSize_ = 0;   // bytes taken in at the last flush
    std::uint64_t knownLines_ = 1;  // lines taken in at the last flush

    Row top_;                  // the row at the top
    bool follow_ = true;       // keeps the newest line in sight
    bool settingBar_ = false;  // the view moves the bar itself
    int wheelRest_ = 0;        // wheel turns short of a row

    std::uint64_t anchor_ = 0, cursor_ = 0;  // the selection, as byte positions
    bool dragging_ = false;
    QPoint dragPoint_;
    QBasicTimer autoScroll_;

    mutable std::map<Segment, Layout> layouts_;
};
