// Drawing at most once a frame. A board that floods the line changes the status line and
// the log thousands of times a second; each change drawn by itself costs the program and
// the X server far more than the change. What such changes call for is put into the
// widgets together, once a frame (16 ms), and then drawn together: the first change
// after a quiet frame at once (after the events waiting now), later ones when a frame
// has passed since. The model keeps every change as it comes; only the drawing waits.
// What the user does (a click, a key) is drawn by its widget at once, never through this.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

class FramePacer : public QObject {
public:
    static constexpr int frameMs = 16;

    explicit FramePacer(QObject* parent = nullptr);

    // Asks for job to run in the next frame. Asked again under the same key before the
    // frame comes, it still runs once (the first job given stays).
    void request(const void* key, std::function<void()> job);
    // Takes the key's job back, if it waits.
    void cancel(const void* key);

    // The time between frames (a test lengthens it to hold a frame open, the benchmark
    // shortens it); a job waiting moves to the new time.
    int interval() const { return interval_; }
    void setInterval(int ms);

private:
    void arm(bool again);
    void run();

    QTimer timer_;
    QElapsedTimer last_;  // since the last frame ran
    int interval_ = frameMs;
    std::vector<std::pair<const void*, std::function<void()>>> waiting_;
};
