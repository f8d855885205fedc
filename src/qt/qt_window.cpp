#include "qt_window.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include "qt_classic_widgets.h"
#include "qt_log_view.h"
#include "qt_plain_text_box.h"
#include "qt_text.h"

namespace {

int pixels(int twips) {
    return (twips + QtWindow::twipsPerPixel / 2) / QtWindow::twipsPerPixel;
}

// A caption as drawn: control characters and U+009C shown harmlessly (see visibleText).
QString shownText(const Text& text, const QFont& font) {
    if (std::none_of(text.begin(), text.end(), isControlCharacter)) {
        if (std::none_of(text.begin(), text.end(), separatesTextVersions)) return toQString(text);
        return visibleText(text, false);  // no control character: no pictures asked for
    }
    return visibleText(text, drawsControlPictures(font));
}

// A label: plain text at the top, left or centred, sunken when it has a border.
QLabel* makeLabel(const Control& control, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignTop |
                        (control.align == Align::Centre ? Qt::AlignHCenter : Qt::AlignLeft));
    label->setFrameStyle(control.border ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    label->setLineWidth(1);
    label->setAutoFillBackground(true);
    return label;
}

// A one-line text box; what the user types goes to the control.
QLineEdit* makeTextBox(Control& control, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setAlignment(Qt::AlignVCenter |
                       (control.align == Align::Centre ? Qt::AlignHCenter : Qt::AlignLeft));
    if (control.masked) edit->setEchoMode(QLineEdit::Password);
    edit->setTextMargins(0, 0, 0, 0);
    // textEdited comes from the user only, never from setText.
    QObject::connect(edit, &QLineEdit::textEdited, edit,
                     [&control](const QString& text) { control.takeUserText(fromQString(text)); });
    return edit;
}

}  // namespace

void useLayoutFontSize() {
    QFont font = QApplication::font();
    font.setPointSizeF(8.25);
    QApplication::setFont(font);
}

QtWindow::QtWindow(WindowModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedSize(pixels(WindowModel::clientWidth), pixels(WindowModel::clientHeight));
    setWindowTitle(toQString(model_.caption()));

    // Parents come before their children in the model's order. What lies in a frame out
    // of sight waits: that is a third of the widgets, among them the help text's box.
    for (const Control& made : model_.all()) {
        if (unbuiltFrameOf(made)) continue;
        Control& control = model_[made.name()];
        QWidget* parentWidget = control.parent() ? widgets_.at(control.parent()) : this;
        build(control, parentWidget);
        if (!control.parent() && control.kind() == ControlKind::Frame && outOfSight(control))
            unbuilt_.push_back(&control);
    }
    // The model lists the window's own controls uppermost first.
    const std::vector<Control*>& top = model_.topLevel();
    for (auto it = top.rbegin(); it != top.rend(); ++it) widgets_.at(*it)->raise();
    chainTabOrder();

    model_.onChange = [this](Control& control, Change what) { changed(control, what); };
    model_.onCaptionChange = [this](const Text& caption) { setWindowTitle(toQString(caption)); };

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QtWindow::~QtWindow() {
    model_.onChange = nullptr;
    model_.onCaptionChange = nullptr;
}

QWidget* QtWindow::widget(const std::string& name) {
    const Control* control = model_.find(name);
    if (!control) return nullptr;
    if (const Control* frame = unbuiltFrameOf(*control)) buildContents(*frame);
    const auto it = widgets_.find(control);
    return it == widgets_.end() ? nullptr : it->second;
}

// A frame of the window nobody sees or reaches: hidden, or disabled and wholly beneath
// a visible frame above it (frames fill their background).
bool QtWindow::outOfSight(const Control& frame) const {
    if (!frame.visible()) return true;
    if (frame.enabled()) return false;
    const Place& p = frame.place;
    for (const Control* above : model_.topLevel()) {
        if (above == &frame) break;
        const Place& q = above->place;
        if (above->kind() == ControlKind::Frame && above->visible() && q.left <= p.left &&
            q.top <= p.top && q.left + q.width >= p.left + p.width &&
            q.top + q.height >= p.top + p.height)
            return true;
    }
    return false;
}

// The frame of the window whose contents wait, when the control lies in one.
const Control* QtWindow::unbuiltFrameOf(const Control& control) const {
    for (const Control* up = control.parent(); up; up = up->parent())
        if (std::find(unbuilt_.begin(), unbuilt_.end(), up) != unbuilt_.end()) return up;
    return nullptr;
}

// Builds what lies in the frame, as the window would have at start with the model's
// states of now, and puts its controls into the Tab order.
void QtWindow::buildContents(const Control& frame) {
    unbuilt_.erase(std::find(unbuilt_.begin(), unbuilt_.end(), &frame));
    for (const Control& made : model_.all()) {
        if (widgets_.count(&made) || unbuiltFrameOf(made)) continue;
        Control& control = model_[made.name()];
        build(control, widgets_.at(control.parent()));
    }
    chainTabOrder();
}

void QtWindow::buildWhatCameInSight() {
    for (const Control* frame : std::vector<const Control*>(unbuilt_))
        if (!outOfSight(*frame)) buildContents(*frame);
}

QWidget* QtWindow::makeButton(Control& control, QWidget* parent) {
    auto* button = new ClassicButton(parent);
    // What the click changes is drawn at once, not in the next frame.
    QObject::connect(button, &QPushButton::clicked, button, [this, &control] {
        const bool acting = std::exchange(userActing_, true);
        control.press();
        userActing_ = acting;
    });
    return button;
}

QWidget* QtWindow::makeCheckBox(Control& control, QWidget* parent) {
    auto* box = new QCheckBox(parent);
    // clicked comes from the user only (the mouse, or Space with the focus), never from
    // setChecked; what the toggle changes is drawn at once.
    QObject::connect(box, &QCheckBox::clicked, box, [this, &control](bool checked) {
        const bool acting = std::exchange(userActing_, true);
        control.takeUserChecked(checked);
        userActing_ = acting;
    });
    return box;
}

QWidget* QtWindow::makeMultiLineTextBox(Control& control, QWidget* parent) {
    auto* edit = new PlainTextBox(parent);
    // Tab moves the focus here too; a TAB never becomes part of the text.
    edit->setTabChangesFocus(true);
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this, edit, &control] {
        if (!showingModelText_) control.takeUserText(toCrLf(edit->document()->toRawText()));
    });
    return edit;
}

// The widget for the control's kind, not yet placed, named or shown.
QWidget* QtWindow::makeWidget(Control& control, QWidget* parent) {
    switch (control.kind()) {
        case ControlKind::Frame:
            return new ClassicFrame(parent);
        case ControlKind::Button:
            return makeButton(control, parent);
        case ControlKind::Label:
            return makeLabel(control, parent);
        case ControlKind::TextBox:
            return makeTextBox(control, parent);
        case ControlKind::MultiLineTextBox:
            return makeMultiLineTextBox(control, parent);
        case ControlKind::Log:
            return new QtLogView(model_.log, parent, &pacer_);
        case ControlKind::CheckBox:
            return makeCheckBox(control, parent);
    }
    return nullptr;
}

void QtWindow::build(Control& control, QWidget* parent) {
    QWidget* widget = makeWidget(control, parent);
    widgets_[&control] = widget;
    widget->setObjectName(QString::fromStdString(control.name()));
    if (!control.accessibleName.empty())
        widget->setAccessibleName(QString::fromStdString(control.accessibleName));
    const Place& place = control.place;
    widget->setGeometry(pixels(place.left), pixels(place.top), pixels(place.width),
                        pixels(place.height));
    fonts_[&control] = qtFont(control.font);
    widget->setFont(fonts_.at(&control));
    if (control.kind() == ControlKind::Frame || control.kind() == ControlKind::Label)
        widget->setFocusPolicy(Qt::NoFocus);
    applyLook(control);
    showText(control);
    if (control.kind() == ControlKind::CheckBox)
        static_cast<QCheckBox*>(widget)->setChecked(control.checked());
    widget->setEnabled(control.enabled());
    widget->setVisible(control.visible());
}

void QtWindow::applyLook(const Control& control) {
    QWidget* widget = widgets_.at(&control);
    const std::optional<QColor> background = qtColour(control.background());
    const std::optional<QColor> foreground = qtColour(control.foreground);
    switch (control.kind()) {
        case ControlKind::Frame:
        case ControlKind::Label:
        case ControlKind::CheckBox:
            widget->setAutoFillBackground(true);
            widget->setPalette(controlPalette(background, foreground, QPalette::Window));
            break;
        case ControlKind::Button:
            widget->setPalette(controlPalette(background, foreground, QPalette::Button));
            break;
        case ControlKind::TextBox:
        case ControlKind::MultiLineTextBox:
        case ControlKind::Log:
            widget->setPalette(controlPalette(background, foreground, QPalette::Base));
            break;
    }
}

void QtWindow::showText(const Control& control) {
    QWidget* widget = widgets_.at(&control);
    const Text& text = control.text();
    switch (control.kind()) {
        case ControlKind::Frame:
            toFit(control);  // the title goes in with its font, before the frame is drawn
            break;
        case ControlKind::Button:
            static_cast<QPushButton*>(widget)->setText(shownText(text, fonts_.at(&control)));
            toFit(control);
            break;
        case ControlKind::Label:
            // A label may change many times between two drawings (the status line while
            // lines pour in): on a window on the screen, only the newest text is put into
            // the label, just before the window is drawn (in the next frame: changed()).
            if (isVisible()) {
                toFit(control);
                break;
            }
            static_cast<QLabel*>(widget)->setText(shownText(text, fonts_.at(&control)));
            toFit(control);
            break;
        case ControlKind::TextBox: {
            auto* edit = static_cast<QLineEdit*>(widget);
            const QString shown = toQString(text);
            if (edit->text() != shown) edit->setText(shown);
            break;
        }
        case ControlKind::MultiLineTextBox: {
            auto* edit = static_cast<QPlainTextEdit*>(widget);
            const QString shown = fromCrLf(text);
            showingModelText_ = true;
            edit->setPlainText(shown);
            showingModelText_ = false;
            break;
        }
        case ControlKind::Log:
            break;  // the log view draws the log model itself
        case ControlKind::CheckBox:
            static_cast<QCheckBox*>(widget)->setText(shownText(text, fonts_.at(&control)));
            toFit(control);
            break;
    }
}

void QtWindow::fitToWidth(const Control& control, const QString& shown, int room) {
    // The window was laid out for a narrow font; where a caption is wider than its
    // control in the desktop's font, it is drawn condensed rather than cut off.
    QFont font = fonts_.at(&control);
    const int needed = QFontMetrics(font).horizontalAdvance(shown);
    if (needed > room && room > 0) {
        // Condensed glyphs round their advances: step down until the caption fits.
        for (int stretch = std::max(70, 100 * room / needed); stretch >= 70; --stretch) {
            font.setStretch(stretch);
            if (QFontMetrics(font).horizontalAdvance(shown) <= room) break;
        }
    }
    QWidget* widget = widgets_.at(&control);
    if (widget->font() != font) widget->setFont(font);
}

void QtWindow::toFit(const Control& control) {
    if (std::find(unfitted_.begin(), unfitted_.end(), &control) != unfitted_.end()) return;
    // Measuring a caption costs far more than setting it, and loads the fonts it needs:
    // captions are fitted once, before the window is next drawn, and not before the
    // window is first on the screen. A frame's title goes in only then (it is measured
    // as it goes in).
    widgets_.at(&control)->update();  // asks for the window to be drawn
    unfitted_.push_back(&control);
}

void QtWindow::fitCaptions() {
    for (const Control* control : std::exchange(unfitted_, {})) {
        QWidget* widget = widgets_.at(control);
        switch (control->kind()) {
            case ControlKind::Frame: {
                const QString shown = shownText(control->text(), fonts_.at(control));
                // The caption starts 6 px in and has 2 px of room on either side.
                fitToWidth(*control, shown, widget->width() - 12);
                static_cast<QGroupBox*>(widget)->setTitle(shown);
                break;
            }
            case ControlKind::Button:
                // Inside the edge and the room beside it (ClassicButton).
                fitToWidth(*control, static_cast<QPushButton*>(widget)->text(),
                           widget->width() - 2 * (ClassicButton::edge + 2));
                break;
            case ControlKind::CheckBox: {
                // Beside the box and the room the style leaves after it.
                QStyleOptionButton option;
                option.initFrom(widget);
                const int box = widget->style()->subElementRect(QStyle::SE_CheckBoxContents,
                                                                &option, widget).left();
                fitToWidth(*control, static_cast<QCheckBox*>(widget)->text(),
                           widget->width() - box - 2);
                break;
            }
            case ControlKind::Label: {
                auto* label = static_cast<QLabel*>(widget);
                const QFont& font = fonts_.at(control);
                label->setText(shownText(control->text(), font));
                // Words wrap only where a second line would show; a one-line label clips.
                const bool wrap = label->height() >= 2 * QFontMetrics(font).height();
                if (label->wordWrap() != wrap) label->setWordWrap(wrap);
                if (wrap) break;
                // A framed label indents its text by half an x (QLabel's default indent).
                const int indent = label->frameWidth() > 0
                                       ? QFontMetrics(label->font()).horizontalAdvance(u'x')
                                       : 0;
                fitToWidth(*control, label->text(), label->contentsRect().width() - indent);
                break;
            }
            default:
                break;
        }
    }
}

// A label's new text or colour on a window on the screen waits for the next frame, unless
// the user's click made it: a board's lines may change the status line thousands of
// times a second.
bool QtWindow::paced(const Control& control) const {
    return control.kind() == ControlKind::Label && !userActing_ && !drawEachChange_ && isVisible();
}

void QtWindow::drawPaced() {
    for (const Control* control : std::exchange(paced_, {})) {
        applyLook(*control);
        toFit(*control);  // its newest text goes in as the window is drawn
    }
}

void QtWindow::changed(Control& control, Change what) {
    // A frame coming into sight has its contents built first, with the model's states.
    if (what == Change::Visible || what == Change::Enabled) buildWhatCameInSight();
    const auto built = widgets_.find(&control);
    if (built == widgets_.end()) return;  // built from the model's states when needed
    QWidget* widget = built->second;
    if ((what == Change::Text || what == Change::Background) && paced(control)) {
        if (std::find(paced_.begin(), paced_.end(), &control) == paced_.end())
            paced_.push_back(&control);
        pacer_.request(this, [this] { drawPaced(); });
        return;
    }
    switch (what) {
        case Change::Text:
            showText(control);
            break;
        case Change::Enabled:
            widget->setEnabled(control.enabled());
            break;
        case Change::Visible:
            widget->setVisible(control.visible());
            break;
        case Change::Background:
            applyLook(control);
            break;
        case Change::Checked:
            static_cast<QCheckBox*>(widget)->setChecked(control.checked());
            break;
    }
}

void QtWindow::chainTabOrder() {
    std::vector<std::pair<int, QWidget*>> stops;
    for (const Control& control : model_.all()) {
        const ControlKind kind = control.kind();
        if (kind == ControlKind::Frame || kind == ControlKind::Label) continue;
        const auto built = widgets_.find(&control);
        if (built != widgets_.end()) stops.emplace_back(control.tabIndex, built->second);
    }
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1].second, stops[i].second);
}

void QtWindow::closeEvent(QCloseEvent* event) {
    if (onCloseRequest && !onCloseRequest())
        event->ignore();
    else
        event->accept();
}

bool QtWindow::event(QEvent* event) {
    // The window is about to be drawn: new captions are put in and fitted first.
    if (event->type() == QEvent::UpdateRequest) fitCaptions();
    return QWidget::event(event);
}

void QtWindow::paintEvent(QPaintEvent* event) {
    fitCaptions();  // drawn without an update request (grab, render)
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
}
