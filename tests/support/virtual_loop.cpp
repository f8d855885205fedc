/*
 * An event loop on virtual time. Every event, the tests' own and each VirtualTimer tick alike, is
 * a closure in one map ordered by due time and then by posting order. runOne takes the earliest
 * event, sets the clock to its time and runs it. A timer keeps the key of its one pending event so
 * that stop can cancel it.
 */
#include "support/virtual_loop.h"

class VirtualTimer : public Timer {
public:
    VirtualTimer(VirtualLoop& loop, Millis period, std::function<void()> onTick)
        : loop_(loop), period_(period), onTick_(std::move(onTick)) {}
    ~VirtualTimer() override { stop(); }

    void start() override {
        // Restarting a running periodic timer keeps its phase; a pending one-shot is replaced by
        // the periodic schedule.
        if (running_ && !once_) return;  // a running count is left alone
        stop();
        running_ = true;
        schedule(loop_.now() + period_);
    }
    void startOnce(Millis delay) override {
        stop();
        running_ = true;
        once_ = true;
        // The flags are cleared before onTick_ runs, so the handler may start the timer again.
        next_ = loop_.post(loop_.now() + delay, [this] {
            running_ = false;
            once_ = false;
            onTick_();
        });
    }
    void stop() override {
        if (running_) loop_.cancel(next_);
        running_ = false;
        once_ = false;
    }

private:
    void schedule(Nanos when) {
        next_ = loop_.post(when, [this, when] {
            // The next tick is posted before onTick_ runs, so a stop() inside the handler cancels
            // that new key.
            schedule(when + period_);  // ticks stay on their grid of periods
            onTick_();
        });
    }

    VirtualLoop& loop_;
    Nanos period_;
    std::function<void()> onTick_;
    bool running_ = false;
    bool once_ = false;
    VirtualLoop::Key next_{};
};

std::unique_ptr<Timer> VirtualLoop::makeTimer(Millis period, std::function<void()> onTick) {
    return std::make_unique<VirtualTimer>(*this, period, std::move(onTick));
}

VirtualLoop::Key VirtualLoop::post(Nanos when, std::function<void()> fn) {
    // A time already past is clamped to now; the sequence runs equal times in posting order.
    Key key{std::max(when, now_), sequence_++};
    queue_.emplace(key, std::move(fn));
    return key;
}

void VirtualLoop::at(Nanos when, std::function<void()> fn) { post(when, std::move(fn)); }

bool VirtualLoop::runOne(Nanos limit) {
    if (queue_.empty() || queue_.begin()->first.first > limit) return false;
    // The event is extracted before it runs, so it may post or cancel freely.
    auto node = queue_.extract(queue_.begin());
    now_ = node.key().first;
    node.mapped()();
    return true;
}

void VirtualLoop::runPending(Nanos deadline) {
    // Whatever is due now runs; with nothing due, waiting moves the clock to the next
    // event or just past the deadline.
    bool ran = false;
    while (runOne(now_)) ran = true;
    if (ran) return;
    // At 0, with nothing due and one event at 50 ms, a 100 ms deadline runs the event at 50 ms;
    // with the event at 200 ms instead, the clock stops at 100 ms.
    if (!runOne(deadline)) now_ = std::max(now_, deadline);
}

void VirtualLoop::runUntil(Nanos when) {
    while (runOne(when)) {
    }
    now_ = std::max(now_, when);
}
