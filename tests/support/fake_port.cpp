/*
 * Simulates a serial port on a VirtualLoop: each Output is logged with its time, then put on the
 * line at once or queued and let out perByte per byte, with settle() moving whatever the clock
 * says has gone. Incoming bytes collect in inBuffer_ and post at most one OnComm per batch;
 * closing flushes the queue, while unplug() drops it and posts a device-lost event.
 */
#include "support/fake_port.h"

#include <algorithm>

void FakePort::setCommPort(std::int16_t number) {
    if (number < 1) throw CommError(comm_error::invalidPort);
    commPort_ = number;
}

void FakePort::setSettings(const Text& text) {
    settings = parsePortSettings(text);
}

void FakePort::setPortOpen(bool open) {
    if (open && open_) throw CommError(comm_error::portAlreadyOpen);
    // Checked after the already-open case, and never reset here, so every later open fails with it
    // until the test clears it.
    if (open && failOpenWith) throw CommError(failOpenWith);
    if (open) {
        // A fresh start, as the real port's: nothing of an earlier opening waits.
        ++openCount;
        // Input is cleared on open and on close, so nothing from one opening reaches the next.
        inBuffer_.clear(), readPos_ = 0;
    }
    if (!open && open_) {
        // Settled first so the timing bookkeeping is current, then the whole queue goes out, as
        // closing lets the rest go out.
        settle();
        wire_ += outQueue_;
        outQueue_.clear();
    }
    open_ = open;
    if (!open) inBuffer_.clear(), readPos_ = 0;
}

void FakePort::takeInput(std::size_t count) {
    // Clamped to what waits, so taking too much just empties the buffer; once all is read it is
    // reset so it does not grow.
    readPos_ += std::min(count, inBuffer_.size() - readPos_);
    if (readPos_ == inBuffer_.size()) inBuffer_.clear(), readPos_ = 0;
}

void FakePort::Output(const Text& text) {
    if (!open_) throw CommError(comm_error::portNotOpen);
    const std::string bytes = toLineBytes(text);
    writes.push_back({loop_.now(), bytes});
    settle();
    if (perByte == Nanos::zero()) {
        wire_ += bytes;
    } else {
        // An empty queue starts its clock now; otherwise new bytes line up behind those already
        // waiting.
        if (outQueue_.empty()) queueMoved_ = loop_.now();
        outQueue_ += bytes;
    }
    if (board) board(bytes);
}

void FakePort::settle() const {
    if (outQueue_.empty() || perByte == Nanos::zero()) return;
    // Example: perByte 1 ms, five bytes queued 3.5 ms ago: gone is 3, three bytes move and
    // queueMoved_ advances 3 ms, so the half millisecond carries into the next settle.
    const auto gone = static_cast<std::size_t>((loop_.now() - queueMoved_) / perByte);
    const std::size_t n = std::min(gone, outQueue_.size());
    wire_.append(outQueue_, 0, n);
    outQueue_.erase(0, n);
    queueMoved_ += perByte * static_cast<long>(n);
}

int FakePort::OutBufferCount() const {
    settle();
    return static_cast<int>(outQueue_.size());
}

void FakePort::setOutBufferCount(int count) {
    if (count != 0) throw CommError(comm_error::invalidValue);
    settle();
    outQueue_.clear();
}

std::string FakePort::wire() const {
    settle();
    return wire_;
}

void FakePort::receive(const std::string& bytes) {
    if (!open_) return;
    inBuffer_ += bytes;
    // Bytes arriving before the posted event runs join the same batch.
    if (commPending_) return;
    commPending_ = true;
    loop_.after(0ns, [this] {
        commPending_ = false;
        const int waiting = InBufferCount();
        // The count is checked when the event runs, so input taken meanwhile, a count under
        // rThreshold, or rThreshold of 0 or less gives no OnComm.
        if (waiting == 0 || rThreshold <= 0 || waiting < rThreshold) return;
        commEvent_ = comEvReceive;
        if (OnComm) OnComm();
    });
}

void FakePort::unplug() {
    if (!open_) return;
    // What had not gone out by now goes with the device; what arrived stays to be taken.
    settle();
    outQueue_.clear();
    open_ = false;
    loop_.after(0ns, [this] {
        if (open_) return;  // opened again meanwhile
        commEvent_ = comEvDeviceLost;
        if (OnComm) OnComm();
    });
}

void FakePort::receiveAfter(Nanos delay, std::string bytes) {
    loop_.after(delay, [this, bytes = std::move(bytes)] { receive(bytes); });
}

std::string FakePort::written() const {
    std::string all;
    for (const Write& w : writes) all += w.bytes;
    return all;
}

// Writes "AT\r" and "ATE0\r" give "AT\r|ATE0\r".
std::string FakePort::writeLog() const {
    std::string log;
    for (const Write& w : writes) {
        if (!log.empty()) log += '|';
        log += w.bytes;
    }
    return log;
}
