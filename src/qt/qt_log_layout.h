// Where the log's lines go in an area of a given size and font: lines cut into segments,
// segments wrapped into rows, the row at the top, and where each character lands. It
// reads the log's store and lays out only what is asked for (the lines on screen and,
// for the bottom, the last screenful), so a log of hundreds of MiB costs what a screenful
// costs. It knows no widget: QtLogView gives it the font and the size of its viewport
// and draws what it lays out.
//
// A line (from LF to LF) is laid out in segments of at most segmentBytes characters,
// each starting a row of its own, so that even a line of megabytes costs only the
// segments on screen. Control characters are drawn as symbols; the CR before an LF is
// the line's end, not drawn.
//
// The board's lines are a byte a character. The log's decoded lines (the program's own,
// in UTF-8) are drawn from their UTF-8, so a character there may take several bytes: a
// segment of such a line ends where a character starts, and each laid-out segment knows
// where its characters' bytes start. Positions are always bytes of the log; offsets into
// a segment's text are characters (UTF-16 units, as QString counts them).
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "window/log_model.h"

class QTextLayout;

class LogLayout {
public:
    // The most characters laid out together: a longer line breaks its row there too.
    static constexpr std::uint64_t segmentBytes = 2048;
    // Room between the area's edge and the text, as a text box leaves it.
    static constexpr int margin = 4;

    // A segment of a line.
    struct Segment {
        std::uint64_t line = 0, index = 0;
        auto operator<=>(const Segment&) const = default;
    };
    // A row of the log: a segment and a row of its layout.
    struct Row {
        Segment segment;
        int row = 0;
        auto operator<=>(const Row&) const = default;
    };
    // A segment laid out at the area's width.
    struct Layout {
        std::uint64_t start = 0, end = 0;  // the bytes drawn, [start, end)
        int rows = 1;
        std::unique_ptr<QTextLayout> text;
        // For a decoded line's segment: where each UTF-16 unit of the text starts among
        // the bytes (from start; both units of a pair at their character), and one more
        // for end. Empty for the board's lines, a byte a character.
        std::vector<std::uint32_t> offsets;

        // The length of the text, in UTF-16 units.
        int length() const;
        // The offset in the text of the character a position of [start, end] falls in.
        int offsetOf(std::uint64_t pos) const;
        // The position of the character at an offset of the text (clamped to it).
        std::uint64_t positionOf(int offset) const;
    };
    // A segment on screen: where its first row is drawn (y of the area; above 0 when
    // rows of it are scrolled off the top).
    struct Shown {
        Segment segment;
        const Layout* layout;
        int y;
    };

    explicit LogLayout(const LogModel& log);
    ~LogLayout();
    LogLayout(const LogLayout&) = delete;
    LogLayout& operator=(const LogLayout&) = delete;

    // The font and the size of the area. Changing the font lays everything out anew;
    // a new size only applies to what is laid out from now on (call relayout()).
    void setFont(const QFont& font);
    void setArea(int width, int height);
    void relayout();  // forgets every layout and the row within the top segment

    // Takes in the whole log (after it was replaced): the top, following the newest line.
    void reset();
    // Takes in what was appended since; false when nothing was.
    bool takeIn();
    // The log dropped its oldest lines since `before`: takes in the whole log as it is
    // now, and the top moves up with its line, or to the note when its line went.
    void dropped(const LogModel::Front& before);
    // The bytes and lines taken in: what is drawn, whatever the log holds by now.
    std::uint64_t knownSize() const { return knownSize_; }
    std::uint64_t knownLines() const { return knownLines_; }

    // Where the line's drawn text ends: the last line taken in ends where the taking in
    // stopped, before a CR that may be the first half of a line end.
    std::uint64_t textEnd(std::uint64_t line) const;
    std::uint64_t segmentCount(std::uint64_t line) const;
    Segment next(Segment s) const;
    Segment previous(Segment s) const;  // {0, 0} stays
    const Layout& layoutOf(Segment s) const;
    // A line as drawn (control characters as symbols; a decoded line's characters from
    // its UTF-8); empty past the lines taken in.
    QString shownLine(std::uint64_t line) const;

    int rowHeight() const { return rowHeight_; }
    int visibleRows() const;
    // The width of a line break drawn selected: a space.
    int lineBreakWidth() const { return lineBreakWidth_; }

    // The row at the top, and whether it follows the newest line (the top moves along
    // as lines come in).
    Row top() const { return top_; }
    bool follows() const { return follow_; }
    // The top row when the newest line sits at the bottom.
    Row bottom() const;
    // After the log or the area changed: the top follows the newest line, or moves up
    // to the bottom if it lay beyond it. Returns the bottom.
    Row settle();
    // Moves the top; at or past the bottom it follows the newest line.
    void setTop(Row top);
    void scrollRows(int rows);  // by rows of the layout, up when negative
    void scrollToTop() { setTop({}); }
    void scrollToBottom() { setTop(bottom()); }

    // The segments on screen, from the top.
    std::vector<Shown> shown() const;
    // Forgets layouts beyond a few screenfuls, keeping those on screen and at the bottom.
    void forgetLayouts() const;

    // Where the character at pos is drawn (empty when not on screen); for pos at a line's
    // end, a space's width after its last character.
    QRect characterRect(std::uint64_t pos) const;
    // The position of the character boundary nearest to a point of the area.
    std::uint64_t positionAt(QPoint point) const;
    // The word (letters, digits, '_') around pos, or the one character at pos when it
    // is none; [pos, pos) at a line's end.
    std::pair<std::uint64_t, std::uint64_t> wordAt(std::uint64_t pos) const;

    // The lines on screen as one text (lines joined by LF, the segments of a line
    // without a break), for screen readers; its length without building it; the log
    // position of each of its offsets, and back (-1 when not on screen).
    QString visibleText() const;
    int visibleLength() const;
    std::uint64_t positionOfVisibleOffset(int offset) const;
    int visibleOffsetOf(std::uint64_t pos) const;

private:
    // Bytes of the log as drawn: control characters as symbols; with `offsets` (for a
    // decoded line), decoded from UTF-8, and where each UTF-16 unit starts put there.
    QString shownBytes(std::uint64_t start, std::uint64_t end,
                       std::vector<std::uint32_t>* offsets = nullptr) const;
    // Where a segment starts: a multiple of segmentBytes into its line, or just before
    // that where a decoded line's character starts.
    std::uint64_t segmentStart(std::uint64_t line, std::uint64_t index) const;
    // The segment of the line that holds the byte at pos.
    Segment segmentAt(std::uint64_t line, std::uint64_t pos) const;
    bool pictures() const;  // the font draws control characters' symbols
    int textWidth() const;

    const LogModel& log_;
    QFont font_;
    mutable std::optional<bool> pictures_;  // asked when a control character is first shown
    int rowHeight_ = 1;
    int averageCharWidth_ = 1;
    int lineBreakWidth_ = 1;
    int width_ = 0, height_ = 0;

    std::uint64_t knownSize_ = 0;   // bytes taken in
    std::uint64_t knownLines_ = 1;  // lines taken in

    Row top_;             // the row at the top
    bool follow_ = true;  // keeps the newest line in sight

    mutable std::map<Segment, Layout> layouts_;
};
