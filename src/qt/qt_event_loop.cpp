#include "qt_event_loop.h"

#include <algorithm>
#include <chrono>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

class QtTimer : public Timer {
public:
    QtTimer(Millis period, std::function<void()> onTick) : period_(period) {
        // The coarse default lets a 2 s timer fire up to 100 ms early.
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(static_cast<int>(period.count()));
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(onTick));
    }

    void start() override {
        // QTimer::start() on a running timer would restart its count.
        if (timer_.isActive() && !timer_.isSingleShot()) return;
        timer_.setSingleShot(false);
        timer_.setInterval(static_cast<int>(period_.count()));
        timer_.start();
    }
    void startOnce(Millis delay) override {
        timer_.setSingleShot(true);
        timer_.start(static_cast<int>(delay.count()));
    }
    void stop() override { timer_.stop(); }

private:
    Millis period_;
    QTimer timer_;
};

}  // namespace

QtEventLoop::QtEventLoop() {
    clock_.start();
}

Nanos QtEventLoop::now() const {
    return Nanos(clock_.nsecsElapsed());
}

std::unique_ptr<Timer> QtEventLoop::makeTimer(Millis period, std::function<void()> onTick) {
    return std::make_unique<QtTimer>(period, std::move(onTick));
}

void QtEventLoop::runPending(Nanos deadline) {
    const Nanos left = deadline - now();
    if (left <= Nanos::zero()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }

    // Run what is pending; only when nothing is, sleep in the event dispatcher until
    // something happens, with a timer of our own so that the wait ends at the deadline at
    // the latest. (A call that ran events and then slept would keep the caller from
    // seeing, until the deadline, what those events brought.) A timer per call: no call
    // shares its wake-up with another.
    const auto wholeMillis = std::chrono::ceil<Millis>(left).count();
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    wake.start(static_cast<int>(std::min<decltype(wholeMillis)>(wholeMillis, 24 * 3600 * 1000)));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

WallMillis QtEventLoop::wallNow() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void QtEventLoop::quit() {
    quitRequested_ = true;
    QCoreApplication::quit();
}
