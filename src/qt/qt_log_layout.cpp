/*
 * Cuts the log's lines into segments, lays each segment out with QTextLayout at the area's width,
 * caches it in layouts_ by segment, and from these finds the top row, scrolls, hit-tests and
 * builds the screen reader's text. knownSize_ and knownLines_ bound what is drawn: reset, takeIn
 * and dropped advance them and forget the layouts the log's change made stale, and the other
 * methods work within them. Layouts are built on demand from const methods, so shown(), bottom()
 * and the rest may grow the cache; forgetLayouts() trims it.
 */
#include "qt_log_layout.h"

#include <QChar>
#include <QFontMetrics>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "qt_text.h"

namespace {

// A letter or digit by Qt's Unicode tables, or '_'; wordAt widens a board byte to a code point
// before asking.
bool isWordCharacter(char32_t c) {
    return c == '_' || QChar::isLetterOrNumber(c);
}

}  // namespace

// offsets holds one entry per UTF-16 unit plus one for the end, hence size - 1; "é" (two bytes)
// gives offsets {0, 2} and length 1.
int LogLayout::Layout::length() const {
    return offsets.empty() ? static_cast<int>(end - start) : static_cast<int>(offsets.size()) - 1;
}

int LogLayout::Layout::offsetOf(std::uint64_t pos) const {
    // A position outside the segment is pulled to its nearer edge before the search.
    const std::uint64_t byte = std::clamp(pos, start, end) - start;
    if (offsets.empty()) return static_cast<int>(byte);
    // The last unit starting at or before the byte, and the first of its character's.
    auto unit = std::upper_bound(offsets.begin(), offsets.end(), byte) - 1;
    // Stepping back to the first unit with the same start gives a pair's high surrogate: for
    // "aé𝄞", offsets {0, 1, 3, 3, 7}, byte 5 finds unit 3, then unit 2.
    unit = std::lower_bound(offsets.begin(), unit, *unit);
    return static_cast<int>(unit - offsets.begin());
}

std::uint64_t LogLayout::Layout::positionOf(int offset) const {
    // Offset length() maps to the table's last entry, the byte count, so it gives end; both units
    // of a pair give their character's start.
    const int at = std::clamp(offset, 0, length());
    return start + (offsets.empty() ? static_cast<std::uint64_t>(at)
                                    : offsets[static_cast<std::size_t>(at)]);
}

// Holds a reference, so the log must outlive this layout.
LogLayout::LogLayout(const LogModel& log) : log_(log) {
}

LogLayout::~LogLayout() = default;

void LogLayout::setFont(const QFont& font) {
    font_ = font;
    // The new font may draw the control symbols differently; pictures() asks again when next
    // needed.
    pictures_.reset();
    const QFontMetrics metrics(font_);
    // Kept at least 1, as visibleRows() and positionAt() divide by it.
    rowHeight_ = std::max(1, metrics.lineSpacing());
    averageCharWidth_ = metrics.averageCharWidth();
    lineBreakWidth_ = metrics.horizontalAdvance(QLatin1Char(' '));
    relayout();
}

void LogLayout::setArea(int width, int height) {
    width_ = width;
    height_ = height;
}

void LogLayout::relayout() {
    layouts_.clear();
    // Under the new wrapping the top segment may have fewer rows than the old row number.
    top_.row = 0;
}

void LogLayout::reset() {
    layouts_.clear();
    // The old top may not exist in the new log; with follow_ set, the next settle() moves it to
    // the bottom.
    knownSize_ = log_.size();
    knownLines_ = log_.lineCount();
    top_ = Row();
    follow_ = true;
}

bool LogLayout::takeIn() {
    if (knownSize_ == log_.size()) return false;
    // The line that was last may have grown: its last segment is laid out again.
    const std::uint64_t last = knownLines_ - 1;
    // Forgets every segment of that line, since its end moved and new segments may follow.
    layouts_.erase(layouts_.lower_bound({last, 0}), layouts_.end());
    knownSize_ = log_.size();
    knownLines_ = log_.lineCount();
    return true;
}

void LogLayout::dropped(const LogModel::Front& before) {
    layouts_.clear();
    knownSize_ = log_.size();
    knownLines_ = log_.lineCount();
    // The top's line under the log's new numbering; a number among the note's lines means that
    // line was dropped.
    const std::uint64_t line = log_.movedLine(before, top_.segment.line);
    if (line < log_.noteLines()) {
        top_ = Row();
        return;
    }
    // Its oldest part may have gone with the lines before it (a line longer than the log).
    const std::uint64_t last = segmentCount(line) - 1;
    // A line with five segments before that now has three puts the top at {line, 2}, row 0.
    if (top_.segment.index > last) top_ = {{line, last}, 0};
    top_.segment.line = line;
}

// ---- Lines, segments and their layouts ----

std::uint64_t LogLayout::textEnd(std::uint64_t line) const {
    // A line followed by a taken-in line ended with an LF, so the store's end holds.
    if (line + 1 < knownLines_) return log_.lineTextEnd(line);
    // The last line known may have grown since: draw what was taken in.
    const std::uint64_t start = log_.lineStart(line);
    // Bytes appended after the last takeIn() are not drawn yet.
    std::uint64_t end = std::min(log_.lineTextEnd(line), knownSize_);
    // A CR at the taken-in edge may be the first half of CR LF, so it is held back until the next
    // byte shows.
    if (end > start && end == knownSize_ && log_.at(end - 1) == '\r') --end;
    return std::max(start, end);
}

std::uint64_t LogLayout::segmentCount(std::uint64_t line) const {
    const std::uint64_t length = textEnd(line) - log_.lineStart(line);
    return std::max<std::uint64_t>(1, (length + segmentBytes - 1) / segmentBytes);
}

std::uint64_t LogLayout::segmentStart(std::uint64_t line, std::uint64_t index) const {
    const std::uint64_t lineStart = log_.lineStart(line);
    if (index == 0) return lineStart;
    const std::uint64_t end = textEnd(line);
    // Clamped to the text end, so the index one past the last segment gives end, which layoutOf()
    // uses as a segment's end.
    std::uint64_t start = std::min(lineStart + index * segmentBytes, end);
    // Only a decoded line can have a character split by the cut; the loop then steps back over
    // UTF-8 continuation bytes (10xxxxxx). Example: a three-byte character at 2047..2049 past the
    // line's start moves the cut from 2048 to 2047.
    if (start == end || !log_.lineIsDecoded(line)) return start;
    // Back to the start of the character it falls in (a UTF-8 character takes four bytes
    // at most).
    for (int k = 0; k < 3 && start > lineStart && (log_.at(start) & 0xC0) == 0x80; ++k) --start;
    return start;
}

LogLayout::Segment LogLayout::segmentAt(std::uint64_t line, std::uint64_t pos) const {
    const std::uint64_t count = segmentCount(line);
    // pos must be at or after the line's start; the byte count gives a first guess, capped at the
    // last segment.
    std::uint64_t index = std::min((pos - log_.lineStart(line)) / segmentBytes, count - 1);
    // A decoded segment may start up to three bytes early, so pos at 2047 in the example above
    // belongs to segment 1, not 0.
    if (index + 1 < count && pos >= segmentStart(line, index + 1)) ++index;
    return {line, index};
}

LogLayout::Segment LogLayout::next(Segment s) const {
    // Past the newest line there is no check here; shown() stops at knownLines_.
    if (s.index + 1 < segmentCount(s.line)) return {s.line, s.index + 1};
    return {s.line + 1, 0};
}

LogLayout::Segment LogLayout::previous(Segment s) const {
    if (s.index > 0) return {s.line, s.index - 1};
    if (s.line == 0) return s;
    return {s.line - 1, segmentCount(s.line - 1) - 1};
}

// Asking the fonts for these symbols reads the fallback fonts too: a start-up's worth of
// work that only a log with a control character in sight needs.
bool LogLayout::pictures() const {
    // Cached in the mutable optional, so the fonts are asked once per font.
    if (!pictures_) pictures_ = drawsControlPictures(font_);
    return *pictures_;
}

QString LogLayout::shownBytes(std::uint64_t start, std::uint64_t end,
                              std::vector<std::uint32_t>* offsets) const {
    // The decoding path; the byte path below skips the offsets table.
    if (offsets) {
        std::string bytes;
        log_.copyBytes(start, end, bytes);
        QString shown;
        shown.reserve(static_cast<qsizetype>(bytes.size()));
        offsets->clear();
        for (std::size_t i = 0; i < bytes.size();) {
            const auto at = static_cast<std::uint32_t>(i);
            const char32_t c = nextUtf8(bytes, i);
            // A control character gives one entry, drawn as its symbol.
            if (c < 0x80 && isControlCharacter(static_cast<char16_t>(c))) {
                shown.append(shownControl(static_cast<char16_t>(c), pictures()));
                offsets->push_back(at);
                continue;
            }
            // A character beyond the Basic Multilingual Plane takes two units, both recorded at
            // its first byte by this push and the one after the branch.
            if (QChar::requiresSurrogates(c)) {
                shown.append(QChar(QChar::highSurrogate(c)));
                shown.append(QChar(QChar::lowSurrogate(c)));
                offsets->push_back(at);
            } else {
                shown.append(QChar(static_cast<char16_t>(c)));
            }
            offsets->push_back(at);
        }
        // The closing entry, the byte count, lets positionOf(length()) reach end.
        offsets->push_back(static_cast<std::uint32_t>(bytes.size()));
        return shown;
    }
    // Each byte becomes one unit, its Latin-1 code point, so the string of end - start units is
    // filled exactly by pieces covering [start, end).
    QString shown(static_cast<qsizetype>(end - start), Qt::Uninitialized);
    QChar* to = shown.data();
    log_.forEachPiece(start, end, [&](std::string_view piece) {
        for (unsigned char c : piece)
            *to++ = isControlCharacter(c) ? shownControl(c, pictures()) : QChar(c);
    });
    return shown;
}

QString LogLayout::shownLine(std::uint64_t line) const {
    if (line >= knownLines_) return QString();
    std::vector<std::uint32_t> offsets;
    // A decoded line needs the offsets vector only to select the UTF-8 path; the table itself is
    // dropped.
    return shownBytes(log_.lineStart(line), textEnd(line),
                      log_.lineIsDecoded(line) ? &offsets : nullptr);
}

// An area 40 pixels wide with 7-pixel characters gives max(32, 56) = 56, wider than the area.
int LogLayout::textWidth() const {
    // Never so narrow that a long line becomes thousands of rows.
    return std::max(width_ - 2 * margin, 8 * averageCharWidth_);
}

const LogLayout::Layout& LogLayout::layoutOf(Segment s) const {
    const std::uint64_t start = segmentStart(s.line, s.index);
    const std::uint64_t end = segmentStart(s.line, s.index + 1);
    auto found = layouts_.find(s);
    // A cached layout is reused only while its byte range holds, since the last line may have
    // grown or a decoded cut moved.
    if (found != layouts_.end() && found->second.start == start && found->second.end == end)
        return found->second;
    // A map entry keeps its address through other inserts, so the returned reference lasts until
    // forgetLayouts(), relayout() or a log change erases it.
    Layout& layout = layouts_[s];
    layout.start = start;
    layout.end = end;
    layout.offsets.clear();
    const bool decoded = log_.lineIsDecoded(s.line);
    layout.text = std::make_unique<QTextLayout>(
        shownBytes(start, end, decoded ? &layout.offsets : nullptr), font_);
    QTextOption option;
    // Breaks at spaces, or mid-word when a word is wider than a row.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.text->setTextOption(option);
    layout.text->setCacheEnabled(true);
    const int width = textWidth();
    int rows = 0;
    layout.text->beginLayout();
    for (QTextLine row = layout.text->createLine(); row.isValid();
         row = layout.text->createLine()) {
        row.setLineWidth(width);
        // Rows are stacked at the fixed row height, so row n sits at n * rowHeight_ whatever fonts
        // it falls back to.
        row.setPosition(QPointF(0, rows * rowHeight_));
        ++rows;
    }
    layout.text->endLayout();
    // An empty segment still takes a row, as segmentCount() gives an empty line one segment.
    layout.rows = std::max(1, rows);
    return layout;
}

std::vector<LogLayout::Shown> LogLayout::shown() const {
    std::vector<Shown> out;
    // The top segment's scrolled-off rows start above the area: margin 4, top row 2, row height 15
    // give y = -26.
    int y = margin - top_.row * rowHeight_;
    // Stops at the last line taken in, or once a segment would start at or below the area's
    // bottom.
    for (Segment s = top_.segment; s.line < knownLines_ && y < height_; s = next(s)) {
        const Layout& layout = layoutOf(s);
        out.push_back({s, &layout, y});
        y += layout.rows * rowHeight_;
    }
    return out;
}

void LogLayout::forgetLayouts() const {
    // With 40 visible rows, up to 176 layouts are kept before any is forgotten.
    const std::size_t keep = 4 * static_cast<std::size_t>(visibleRows()) + 16;
    if (layouts_.size() <= keep) return;
    const Segment top = top_.segment;
    // Each segment takes a row at least, so no segment of a later line than this can be on screen.
    const Segment lastOnScreen{top.line + static_cast<std::uint64_t>(visibleRows()) + 1, 0};
    // bottom() lays these out on each settle(), so keeping them saves that work.
    const Segment firstAtBottom = bottom().segment;
    for (auto it = layouts_.begin(); it != layouts_.end();) {
        const Segment s = it->first;
        if ((s >= top && s <= lastOnScreen) || s >= firstAtBottom)
            ++it;
        else
            it = layouts_.erase(it);
    }
}

int LogLayout::visibleRows() const {
    // A height of 304 with row height 15 gives (304 - 4) / 15 = 20 rows; never below 1.
    return std::max(1, (height_ - margin) / rowHeight_);
}

// ---- Scrolling ----

LogLayout::Row LogLayout::bottom() const {
    // From the newest segment upwards, until a screenful of rows is filled.
    const int wanted = visibleRows();
    int rows = 0;
    // The newest segment of the newest line taken in.
    Segment s{knownLines_ - 1, segmentCount(knownLines_ - 1) - 1};
    for (;;) {
        const int r = layoutOf(s).rows;
        // The row within this segment from which the rows below fill the screen: wanted 20, 5 rows
        // counted below and 18 here give row 3.
        if (rows + r >= wanted) return {s, rows + r - wanted};
        rows += r;
        // A log shorter than a screenful keeps its first row at the top.
        if (s == Segment{0, 0}) return {};
        s = previous(s);
    }
}

LogLayout::Row LogLayout::settle() {
    const Row end = bottom();
    // A top beyond the bottom (after the area grew, say) moves there and follows again.
    if (follow_ || top_ > end) {
        top_ = end;
        follow_ = true;
    }
    return end;
}

void LogLayout::setTop(Row top) {
    const Row end = bottom();
    // Rows compare by line, then segment, then row.
    follow_ = top >= end;
    top_ = follow_ ? end : top;
}

void LogLayout::scrollRows(int rows) {
    Row top = top_;
    for (; rows < 0; ++rows) {
        // Upward moves go one row at a time, crossing into the previous segment's last row; at the
        // first row of all they stop.
        if (top.row > 0) {
            --top.row;
        } else if (top.segment != Segment{0, 0}) {
            top.segment = previous(top.segment);
            top.row = layoutOf(top.segment).rows - 1;
        }
    }
    const Row end = bottom();
    // Downward moves stop at the bottom; setTop() then turns following on.
    for (; rows > 0 && top < end; --rows) {
        if (++top.row >= layoutOf(top.segment).rows) {
            top.segment = next(top.segment);
            top.row = 0;
        }
    }
    setTop(top);
}

// ---- Positions ----

QRect LogLayout::characterRect(std::uint64_t pos) const {
    // Bytes not taken in yet are not drawn.
    if (pos > knownSize_) return QRect();
    const Segment wanted = segmentAt(log_.lineOf(pos), pos);
    // A segment above the top is not drawn, so shown() need not be built for it.
    if (wanted < top_.segment) return QRect();
    for (const Shown& s : shown()) {
        if (s.segment != wanted) continue;
        const Layout& layout = *s.layout;
        const int at = layout.offsetOf(pos);
        const QTextLine row = layout.text->lineForTextPosition(at);
        if (!row.isValid()) return QRect();
        // The cursor's x before the character; the character's width comes from the next cursor's
        // x.
        const qreal x = row.cursorToX(at);
        // The next character: a surrogate pair is one.
        const int next =
            at + (at < layout.length() && layout.text->text()[at].isHighSurrogate() ? 2 : 1);
        // A character past the row's text is the line's end, drawn a space wide.
        const qreal after =
            at < row.textStart() + row.textLength() ? row.cursorToX(next) : x + lineBreakWidth_;
        const QRect r(margin + qRound(x), s.y + qRound(row.y()), std::max(1, qRound(after - x)),
                      rowHeight_);
        // A character on a row scrolled off the top or lying below the area is not on screen.
        if (r.bottom() < 0 || r.top() >= height_) return QRect();
        return r;
    }
    return QRect();
}

std::uint64_t LogLayout::positionAt(QPoint point) const {
    const std::vector<Shown> segments = shown();
    // Nothing drawn: the end of what was taken in.
    if (segments.empty()) return knownSize_;
    if (point.y() < 0) {
        // Above the first row drawn: the start of that row.
        const Layout& layout = *segments.front().layout;
        return layout.positionOf(layout.text->lineAt(top_.row).textStart());
    }
    for (const Shown& s : segments) {
        const Layout& layout = *s.layout;
        // Skips segments whose rows all lie above the point.
        if (point.y() >= s.y + layout.rows * rowHeight_) continue;
        // Clamped so a point in the margin or between rows picks the nearest row.
        const int row = std::clamp((point.y() - s.y) / rowHeight_, 0, layout.rows - 1);
        // The text is drawn from the margin; xToCursor gives the nearest character boundary.
        return layout.positionOf(layout.text->lineAt(row).xToCursor(point.x() - margin));
    }
    // Below the last row drawn: the end of what is drawn.
    return segments.back().layout->end;
}

std::pair<std::uint64_t, std::uint64_t> LogLayout::wordAt(std::uint64_t pos) const {
    const std::uint64_t line = log_.lineOf(pos);
    const std::uint64_t start = log_.lineStart(line), end = textEnd(line);
    // At or past the line's text end (its line break) there is nothing to select.
    if (pos >= end) return {pos, pos};
    if (log_.lineIsDecoded(line)) {
        // The line's characters and where each starts; the one pos falls in, and its
        // neighbours while they are letters too.
        std::string bytes;
        log_.copyBytes(start, end, bytes);
        // The whole line is decoded, so the cost grows with the line's length, not the word's.
        std::vector<std::pair<char32_t, std::uint64_t>> characters;
        for (std::size_t i = 0; i < bytes.size();) {
            const std::uint64_t at = start + i;
            characters.emplace_back(nextUtf8(bytes, i), at);
        }
        // The last character starting at or before pos.
        std::size_t first = 0;
        while (first + 1 < characters.size() && characters[first + 1].second <= pos) ++first;
        // One past the first character, so a character that is no word selects itself alone.
        std::size_t last = first + 1;
        if (isWordCharacter(characters[first].first)) {
            while (first > 0 && isWordCharacter(characters[first - 1].first)) --first;
            while (last < characters.size() && isWordCharacter(characters[last].first)) ++last;
        }
        // The word ends where the character after it starts, or at the line's text end.
        return {characters[first].second, last < characters.size() ? characters[last].second : end};
    }
    std::uint64_t first = pos, last = pos + 1;
    // Bytes as characters: "ab_c d" with pos at 'b' gives [0, 4).
    if (isWordCharacter(log_.at(pos))) {
        while (first > start && isWordCharacter(log_.at(first - 1))) --first;
        while (last < end && isWordCharacter(log_.at(last))) ++last;
    }
    return {first, last};
}

// ---- The lines on screen as one text ----

QString LogLayout::visibleText() const {
    QString text;
    const std::vector<Shown> segments = shown();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // The LF separates lines; a line's segments join without one, matching the row breaks the
        // layouts draw themselves.
        if (i > 0 && segments[i].segment.line != segments[i - 1].segment.line)
            text.append(QLatin1Char('\n'));
        text.append(segments[i].layout->text->text());
    }
    return text;
}

int LogLayout::visibleLength() const {
    // As visibleText() builds it.
    const std::vector<Shown> segments = shown();
    int length = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0 && segments[i].segment.line != segments[i - 1].segment.line) ++length;
        // length() equals the UTF-16 length of the segment's text, so this count matches
        // visibleText().
        length += segments[i].layout->length();
    }
    return length;
}

std::uint64_t LogLayout::positionOfVisibleOffset(int offset) const {
    const std::vector<Shown> segments = shown();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Layout& layout = *segments[i].layout;
        // The LF counts as the previous line's end: an offset on it gives the previous segment's
        // end.
        if (i > 0 && segments[i].segment.line != segments[i - 1].segment.line) --offset;
        const int length = layout.length();
        // The last segment takes any larger offset, which positionOf() clamps to its end.
        if (offset <= length || i + 1 == segments.size()) return layout.positionOf(offset);
        offset -= length;
    }
    // Reached only with nothing on screen.
    return knownSize_;
}

int LogLayout::visibleOffsetOf(std::uint64_t pos) const {
    const std::vector<Shown> segments = shown();
    int offset = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Layout& layout = *segments[i].layout;
        if (i > 0 && segments[i].segment.line != segments[i - 1].segment.line) ++offset;
        // Segments come in order, so a pos before this one lies above the screen.
        if (pos < layout.start) return -1;
        const bool lastOfLine =
            i + 1 == segments.size() || segments[i + 1].segment.line != segments[i].segment.line;
        // The last segment of a line also owns the undrawn line end, up to the next line's start;
        // offsetOf() clamps such a pos to the segment's end.
        const std::uint64_t after =
            lastOfLine ? log_.lineStart(segments[i].segment.line + 1) : layout.end;
        // The last segment on screen owns its upper bound as well.
        if (pos < after || (i + 1 == segments.size() && pos == after))
            return offset + layout.offsetOf(pos);
        offset += layout.length();
    }
    // Past what is drawn.
    return -1;
}
