/*
 * Presents the log view to screen readers as a read-only, multi-line, selectable text whose whole
 * content is the text of the lines on screen. Every offset the screen reader uses is an offset
 * into that visible text. The layout maps these offsets to the view's positions and back, and
 * selection and cursor changes go through the view's select. A factory builds this interface for
 * widgets of class QtLogView, and installing that factory registers it once per process.
 */
#include "qt_log_view_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>

#include "qt_log_layout.h"
#include "qt_log_view.h"

namespace {

class LogViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogViewAccessible(QtLogView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    QtLogView* view() const { return static_cast<QtLogView*>(widget()); }
    const LogLayout& layout() const { return view()->layout(); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // Answering the text interface here is what lets Qt call the text methods below; every
        // other interface type falls through to the widget's own.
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
        if (t == QAccessible::Value) return layout().visibleText();
        return QAccessibleWidget::text(t);
    }

    // The text interface, over the lines on screen.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !view()->hasSelection()) return;
        // A negative visible offset is clamped: the start goes to 0 and the end to the visible
        // length. For example, with 120 characters on screen, a start at offset 5 and an end at -1
        // report 5..120.
        const int from = layout().visibleOffsetOf(view()->selectionStart());
        const int to = layout().visibleOffsetOf(view()->selectionEnd());
        *start = from < 0 ? 0 : from;
        *end = to < 0 ? characterCount() : to;
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    // Collapses the selection to an empty one at the cursor, which keeps the cursor where it was.
    void removeSelection(int) override {
        const std::uint64_t at = view()->cursorPosition();
        view()->select(at, at);
    }
    void setSelection(int, int start, int end) override {
        view()->select(layout().positionOfVisibleOffset(start),
                       layout().positionOfVisibleOffset(end));
    }
    int cursorPosition() const override {
        // A cursor whose visible offset is negative is reported at offset 0.
        return std::max(0, layout().visibleOffsetOf(view()->cursorPosition()));
    }
    void setCursorPosition(int position) override {
        const std::uint64_t at = layout().positionOfVisibleOffset(position);
        view()->select(at, at);
    }
    QString text(int start, int end) const override {
        // QString::mid takes a length, so start 3 and end 7 give the four characters at offsets 3
        // to 6.
        return layout().visibleText().mid(start, end - start);
    }
    int characterCount() const override { return layout().visibleLength(); }
    QRect characterRect(int offset) const override {
        const QRect r = layout().characterRect(layout().positionOfVisibleOffset(offset));
        // An empty rectangle is passed back unmapped; any other is moved from viewport coordinates
        // to global screen coordinates, which Qt expects.
        if (r.isEmpty()) return r;
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        // The screen reader asks with a global point, and the layout works in viewport
        // coordinates.
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        return layout().visibleOffsetOf(layout().positionAt(local));
    }
    void scrollToSubstring(int, int) override {}  // the substring is on screen already
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return QString();
    }
};

QAccessibleInterface* logViewAccessible(const QString& className, QObject* object) {
    // The widget check comes before the static_cast, so a non-widget object with that class name
    // gets no interface.
    if (className == QLatin1String("QtLogView") && object && object->isWidgetType())
        return new LogViewAccessible(static_cast<QtLogView*>(object));
    return nullptr;
}

}  // namespace

void installLogViewAccessible() {
    // The static's initializer runs the comma expression only on the first call, so the factory is
    // registered once however often this is called.
    static const bool installed = (QAccessible::installFactory(logViewAccessible), true);
    (void)installed;
}
