#include "support/virtual_loop.h"

class VirtualTimer : public Timer {
public:
    VirtualTimer(VirtualLoop& loop, Millis period, std::function<void()> onTick)
        : loop_(loop), period_(period), onTick_(std::move(onTick)) {}
    ~VirtualTimer() override { stop(); }

    void start() override {
        if (running_) return;  // a running count is left alone
        running_ = true;
        schedule(loop_.now() + period_);
    }
    void stop() override {
        if (running_) loop_.cancel(next_);
        running_ = false;
    }
    bool running() const override { return running_; }

private:
    void schedule(Nanos when) {
        next_ = loop_.post(when, [this, when] {
            schedule(when + period_);  // ticks stay on their grid of periods
            if (ticking_) return;      // a handler still paused in its tick is not re-entered
            ticking_ = true;
            onTick_();
            ticking_ = false;
        });
    }

    VirtualLoop& loop_;
    Nanos period_;
    std::function<void()> onTick_;
    bool running_ = false;
    bool ticking_ = false;
    VirtualLoop::Key next_{};
};

std::unique_ptr<Timer> VirtualLoop::makeTimer(Millis period, std::function<void()> onTick) {
    return std::make_unique<VirtualTimer>(*this, period, std::move(onTick));
}

VirtualLoop::Key VirtualLoop::post(Nanos when, std::function<void()> fn) {
    Key key{std::max(when, now_), sequence_++};
    queue_.emplace(key, std::move(fn));
    return key;
}

void VirtualLoop::at(Nanos when, std::function<void()> fn) { post(when, std::move(fn)); }

bool VirtualLoop::runOne(Nanos limit) {
    if (queue_.empty() || queue_.begin()->first.first > limit) return false;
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
    if (!runOne(deadline)) now_ = std::max(now_, deadline);
}

void VirtualLoop::runUntil(Nanos when) {
    while (runOne(when)) {
    }
    now_ = std::max(now_, when);
}
