#include "qt_frame_pacer.h"

#include <algorithm>

FramePacer::FramePacer(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    // Frames of all the window's parts fall on the same turn of the event loop.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { run(); });
}

void FramePacer::request(const void* key, std::function<void()> job) {
    const auto same = [key](const auto& waiting) { return waiting.first == key; };
    if (std::any_of(waiting_.begin(), waiting_.end(), same)) return;
    waiting_.emplace_back(key, std::move(job));
    arm(false);
}

void FramePacer::cancel(const void* key) {
    std::erase_if(waiting_, [key](const auto& waiting) { return waiting.first == key; });
    if (waiting_.empty()) timer_.stop();
}

void FramePacer::setInterval(int ms) {
    interval_ = std::max(0, ms);
    arm(true);
}

void FramePacer::arm(bool again) {
    if (waiting_.empty() || (timer_.isActive() && !again)) return;
    const qint64 since = last_.isValid() ? last_.elapsed() : interval_;
    timer_.start(static_cast<int>(std::max<qint64>(0, interval_ - since)));
}

void FramePacer::run() {
    last_.start();
    // A job may ask for the next frame.
    for (auto& [key, job] : std::exchange(waiting_, {})) job();
}
