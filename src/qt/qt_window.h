// The window drawn with Qt widgets: one widget per control of the window model,
// kept in step with the model both ways. It owns the desktop's modal message boxes
// (QtDialogs) and hands them out to the logic.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QFont>
#include <QWidget>

#include "qt_dialogs.h"
#include "qt_frame_pacer.h"
#include "window/window_model.h"

class QCloseEvent;
class QEvent;
class QPaintEvent;

// Makes the desktop's font family, at the 8.25 points the window's places were laid
// out for, the application's font: the one controls without a font of their own use.
// Call before building the window.
void useLayoutFontSize();

class QtWindow : public QWidget {
public:
    // Builds the controls' widgets; the window hears the model until destroyed. The
    // contents of a frame of the window that nobody can see or reach at start (hidden,
    // or disabled beneath another frame) are built when that changes, or when asked for.
    explicit QtWindow(WindowModel& model, QWidget* parent = nullptr);
    ~QtWindow() override;

    // The widget drawing a control, by the control's name (also its objectName); builds
    // it, with the rest of its frame's contents, when it is not built yet.
    QWidget* widget(const std::string& name);

    // Asked when the user closes the window; false keeps it open.
    std::function<bool()> onCloseRequest;

    // The message boxes the logic shows, modal over this window.
    QtDialogs& dialogs() { return dialogs_; }
    // The same, where a Dialogs& is wanted and the window is given (Program does so).
    operator Dialogs&() { return dialogs_; }

    // The frames in which the labels' new texts and colours and the log's new lines are
    // drawn (see FramePacer): a change the user's click made is drawn at once.
    FramePacer& framePacer() { return pacer_; }
    // Draws each label's change at once instead, as the window did before frames were
    // paced: the yardstick of the benchmark (PCSMS_DRAW_EACH_CHANGE).
    void drawEachChange(bool on) { drawEachChange_ = on; }

    static constexpr int twipsPerPixel = 15;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeButton(Control& control, QWidget* parent);
    QWidget* makeCheckBox(Control& control, QWidget* parent);
    QWidget* makeMultiLineTextBox(Control& control, QWidget* parent);
    QWidget* makeWidget(Control& control, QWidget* parent);
    void build(Control& control, QWidget* parent);
    bool outOfSight(const Control& frame) const;
    void buildContents(const Control& frame);
    void buildWhatCameInSight();
    const Control* unbuiltFrameOf(const Control& control) const;
    void applyLook(const Control& control);
    void changed(Control& control, Change what);
    bool paced(const Control& control) const;
    void drawPaced();
    void showText(const Control& control);
    void fitToWidth(const Control& control, const QString& shown, int room);
    void toFit(const Control& control);
    void fitCaptions();
    void chainTabOrder();

    WindowModel& model_;
    QtDialogs dialogs_{this};
    FramePacer pacer_;
    std::vector<const Control*> paced_;  // labels whose change waits for the next frame
    bool userActing_ = false;            // inside the handler of a user's click
    bool drawEachChange_ = false;
    std::map<const Control*, QWidget*> widgets_;
    std::map<const Control*, QFont> fonts_;  // each control's font before any condensing
    std::vector<const Control*> unbuilt_;    // frames of the window whose contents wait
    bool showingModelText_ = false;          // set while the model's text is put into a widget
    // Captions that changed since the window was last drawn: not yet fitted to width
    // (a label's newest text is not yet in the label while the window is on the screen).
    std::vector<const Control*> unfitted_;
};
