// log-growth: what one appended line costs when the log already holds a lot, against
// what it costs in an empty log. Two windows live side by side in this process, one
// whose log is emptied before each sample and one whose log was fed BIG characters (a
// log keeps at most its bound, 64 MiB: fed more, it drops its oldest lines as it grows);
// the samples alternate between them, so that the machine's noise falls on both alike.
//
//   log-growth [--mib BIG] [--samples N] [--batch LINES] [--only empty|full] [--memory]
//   (--memory last)
//
// A sample appends LINES lines through the log model, as the receive path does, and
// runs events until the log view has drawn them in its next frame. Its cost is this
// thread's CPU time: the wait for the timer costs none. A second pair of samples
// appends to bare log models, with no view. Then the full window's view is scrolled to
// its first line and back to its last, each drawn at once, in turns with the other
// window's, whose log holds one batch by then. Prints (microseconds per line, and per
// drawing, medians; `means` has the view's means):
//   view EMPTY FULL
//   means EMPTY FULL
//   model EMPTY FULL
//   size CHARACTERS BOUND        (what the full window's log holds, and its bound)
//   scroll TO_FIRST TO_LAST ONE_BATCH_TO_FIRST ONE_BATCH_TO_LAST
// --only takes samples of one window alone, for a profiler to look at. --memory feeds
// only the full window (no bare model beside it) and prints its resident memory before
// and after, and at its peak (kB), beside the bytes its log holds and its bound:
//   memory START END PEAK BYTES BOUND
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QKeyEvent>

#include "modem_lines.h"
#include "qt_log_view.h"
#include "qt_window.h"
#include "window/window_model.h"

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<Text> makeLines(std::size_t count) {
    ModemLines lines;
    std::vector<Text> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(latin1(lines.next() + "\r\n"));
    return out;
}

// The window of the program, with its log view.
struct Window {
    WindowModel model;
    QtWindow window{model};
    QtLogView* view = static_cast<QtLogView*>(window.widget("RichTextBox1"));

    Window() {
        window.show();
        QApplication::processEvents();
    }

    // Appends the lines as the receive path does and waits for the view to draw them.
    void append(const std::vector<Text>& lines) {
        for (const Text& line : lines) model.log.append(line);
        while (view->shownSize() != model.log.size())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();  // what the drawing posted: the paint
    }

    // One sample: CPU seconds per line. It starts after a frame with nothing drawn, as
    // the lines of a board that pauses do, so that each window's sample is drawn as soon
    // as it is appended (the frame it waits for otherwise is no CPU, but whatever else
    // runs meanwhile would be counted).
    double timedAppend(const std::vector<Text>& lines) {
        const auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (std::chrono::steady_clock::now() < quiet)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double start = cpuSeconds();
        append(lines);
        return (cpuSeconds() - start) / static_cast<double>(lines.size());
    }

    // One key press on the view and the drawing it calls for: CPU seconds.
    double timedKey(Qt::Key key) {
        const double start = cpuSeconds();
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(view, &press);
        view->viewport()->repaint();
        return cpuSeconds() - start;
    }
};

// Resident memory now and at its peak, in kB.
std::pair<long, long> residentKb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long now = 0, peak = 0;
    char line[256];
    while (status && std::fgets(line, sizeof line, status)) {
        std::sscanf(line, "VmRSS: %ld", &now);
        std::sscanf(line, "VmHWM: %ld", &peak);
    }
    if (status) std::fclose(status);
    return {now, peak};
}

double timedAppend(LogModel& log, const std::vector<Text>& lines) {
    const double start = cpuSeconds();
    for (const Text& line : lines) log.append(line);
    return (cpuSeconds() - start) / static_cast<double>(lines.size());
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::size_t bigChars = 50u * 1024 * 1024;
    int samples = 15;
    std::size_t batch = 1000;
    std::string only;
    bool memory = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mib") == 0) bigChars = std::stoul(argv[i + 1]) * 1024 * 1024;
        if (std::strcmp(argv[i], "--samples") == 0) samples = std::stoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--batch") == 0) batch = std::stoul(argv[i + 1]);
        if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
    }
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--memory") == 0) memory = true;
    QApplication app(argc, argv);
    useLayoutFontSize();

    const std::vector<Text> lines = makeLines(batch);
    std::size_t batchChars = 0;
    for (const Text& line : lines) batchChars += line.size();
    const auto bound = static_cast<unsigned long long>(LogModel().bound());
    if (memory) {
        Window full;
        const long start = residentKb().first;
        for (std::size_t fed = 0; fed < bigChars; fed += batchChars) full.append(lines);
        const auto [end, peak] = residentKb();
        std::printf("memory %ld %ld %ld %llu %llu\n", start, end, peak,
                    static_cast<unsigned long long>(full.model.log.size()), bound);
        return 0;
    }
    Window empty, full;
    LogModel emptyModel, fullModel;
    // Feed the big ones as the program would: batch after batch, each one drawn.
    if (only == "empty") bigChars = 0;
    for (std::size_t fed = 0; fed < bigChars; fed += batchChars) {
        full.append(lines);
        for (const Text& line : lines) fullModel.append(line);
    }

    std::vector<double> viewEmpty, viewFull, modelEmpty, modelFull;
    for (int i = 0; i < samples; ++i) {
        if (only != "full") {
            empty.model.log.setText(Text());
            QApplication::processEvents();
            viewEmpty.push_back(empty.timedAppend(lines));
        }
        if (only != "empty") viewFull.push_back(full.timedAppend(lines));
        if (!only.empty()) continue;
        emptyModel.setText(Text());
        modelEmpty.push_back(timedAppend(emptyModel, lines));
        modelFull.push_back(timedAppend(fullModel, lines));
    }
    const auto us = [](const std::vector<double>& v) { return v.empty() ? 0.0 : median(v) * 1e6; };
    std::printf("view %.3f %.3f\n", us(viewEmpty), us(viewFull));
    // Means too: a sample that takes a fresh chunk of memory costs more than the median.
    const auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return v.empty() ? 0.0 : sum / static_cast<double>(v.size()) * 1e6;
    };
    std::printf("means %.3f %.3f\n", mean(viewEmpty), mean(viewFull));
    std::printf("model %.4f %.4f\n", us(modelEmpty), us(modelFull));
    std::printf("size %llu %llu\n", static_cast<unsigned long long>(full.model.log.size()), bound);
    std::vector<double> toFirst, toLast, smallToFirst, smallToLast;
    for (int i = 0; i < samples && only != "empty"; ++i) {
        toFirst.push_back(full.timedKey(Qt::Key_Home));
        if (only.empty()) smallToFirst.push_back(empty.timedKey(Qt::Key_Home));
        toLast.push_back(full.timedKey(Qt::Key_End));
        if (only.empty()) smallToLast.push_back(empty.timedKey(Qt::Key_End));
    }
    std::printf("scroll %.1f %.1f %.1f %.1f\n", us(toFirst), us(toLast), us(smallToFirst),
                us(smallToLast));
    return 0;
}
