// The soak: a busy board's day in a few minutes. The real program runs in this process
// (the same assembly as main.cpp: real window, real QSerialPort, Qt's event loop) against
// modem-sim, which bench/soak.sh starts with --control, --keep-sent and --trace. The day
// (soak_plan) is played out: the board chatters through the control FIFO, the user types
// and sends messages, reads stored ones and saves the settings again, the adapter is
// pulled and plugged back and the modem restarts, the network brings messages (some long,
// their parts out of order), the SIM's storage fills and the user deletes all stored
// messages now and then, the network is lost now and then (at times flapping) and reports
// on the messages sent. Every send click and the note each message ends with are booked
// here and held against the simulator's trace at the end; every message the network
// brought is looked for in the program's received file; every report the simulator gave
// is looked for among the log's delivery notes, and the losses among its network notes.
//
//   soak-driver FOLDER CONTROL-FIFO SIMULATOR-TRACE SECONDS [SEED]
//
// FOLDER is the program's folder (pcsms.ini, the board's link); the program's wire trace
// and, at the end, its log are written there; its received file is read there. Prints
// the figures as Markdown; exits 1 when a message was lost, sent twice or sent against its
// note, a message from the network was not shown, shown twice or shown altered, a report
// the simulator gave was not noted, noted twice or noted against what it said, the modem
// was left at its prompt, or the board was not found at the end.
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program.h"
#include "qt_window.h"
#include "soak_plan.h"
#include "soak_received.h"
#include "soak_trace.h"
#include "units/wire_trace.h"

namespace fs = std::filesystem;
using namespace soak;

namespace {

// The messages sent in turn: plain ASCII (text mode), Latin letters of the GSM alphabet
// (PDU, GSM 7-bit), Serbian Latin and Cyrillic (PDU, UCS2), and a long one (two parts).
const char* const texts[] = {
    "Pump 3 restarted at 06:00, pressure 2.4 bar",
    "Grüße aus Köln: café à 9h, señor Müller",
    "Poruka za Đorđa: čćšžđ ČĆŠŽĐ",
    "Здраво, пумпа 3 ради",
    "Daily report of the pump house: pump 1 ran 4 h 12 min, pump 2 ran 3 h 55 min, pump 3 "
    "restarted twice at 06:00 and 14:30; tank level 78 %, pressure between 2.1 and 2.6 bar, "
    "no alarms, door opened at 09:15 and closed at 09:40. Next service due on Friday.",
};
// Names the kinds in the same order as texts; a message's kind indexes both arrays, so the two
// must keep the same length and order.
const char* const kinds[] = {"ASCII", "Latin-1", "Serbian", "Cyrillic", "long (2 parts)"};
// Each message goes to a number of its own, its tag in the last four digits, so that a
// delivery note ("SMS to +381641230012 delivered") names the message it is about.
std::string numberFor(long tag) {
    // Only the last four digits of the tag are used, zero-padded and wrapped in quotes: tag 12
    // gives "+381641230012" with its quotes, and tag 10012 gives that same number, so tags are
    // told apart only below 10000.
    char text[32];
    std::snprintf(text, sizeof text, "\"+38164123%04ld\"", tag % 10000);
    return text;
}
// Keeps only the digits, so quotes and the plus sign drop out, and accepts exactly twelve digits
// starting with 38164123: "+381641230012" gives digits 381641230012, then substr(8) is "0012", so
// 12. Any other number gives -1, and the note maps then book it under -1.
long tagOfNumber(const std::string& number) {
    std::string digits;
    for (char c : number)
        if (c >= '0' && c <= '9') digits += c;
    return digits.size() == 12 && digits.rfind("38164123", 0) == 0 ? std::stol(digits.substr(8))
                                                                   : -1;
}

std::string procField(const char* file, const char* key) {
    std::ifstream in(std::string("/proc/self/") + file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return line.substr(std::string(key).size());
    return {};
}
// Reads the leading number of a status field such as "VmRSS:   51234 kB", giving 51234; an empty
// or missing field leaves the stream failed and the result 0.
double kib(const char* key) {
    std::istringstream value(procField("status", key));
    double kib = 0;
    value >> kib;
    return kib;
}
double cpuSeconds() {
    // The whole stat line is read because the command name in parentheses may hold spaces.
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // Parsing starts two characters past the last ')', which is the state field (field 3).
    // Skipping eleven fields (3 to 13) leaves utime and stime (14 and 15), both in clock ticks,
    // which are then divided by ticks per second.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int n = 1; n <= 11; ++n) fields >> field;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Answers the program's dialogs without a user: every yes/no/cancel question gets Yes, and every
// warning is kept rather than shown. Any kept warning makes report() add an anomaly.
class Recorder : public Dialogs {
public:
    Answer askYesNoCancel(const Text&, const Text&) override { return Answer::Yes; }
    void warn(const Text&, const Text& text) override { warnings.push_back(utf8(text)); }
    std::vector<std::string> warnings;
};

// Sorts the final note of a send into the classes the figures count.
enum class Outcome { Ok, NotSent, Failed, Unknown, NoNote };

Outcome outcomeOf(const std::string& note) {
    // Order matters: the NotSent text also begins with "SMS Msg send FAILED: ", so it is matched
    // before the general prefix test. Any other text after the cut at "SMS Msg send" falls through
    // to Unknown.
    if (note == "SMS Msg send OK!") return Outcome::Ok;
    if (note == "SMS Msg send FAILED: the port was closed before the message went out!")
        return Outcome::NotSent;
    if (note.rfind("SMS Msg send FAILED: ", 0) == 0) return Outcome::Failed;
    if (note.empty()) return Outcome::NoNote;
    return Outcome::Unknown;  // the port closed after the body, or no verdict
}

// One accepted send click. logMark is the log size just before the click, so the note is looked
// for only in what the log got after it. note keeps the log's text from its last "SMS Msg send"
// onward.
struct Message {
    long tag;
    int kind;
    double clickedAt;
    std::uint64_t logMark;
    std::string note;
    std::string statusAtEnd;  // for a send that ended without a note
};

// Plays the planned day on Qt timers, books each send, note and log line as it comes, and at the
// end holds them against the simulator's trace and the received file. The verdict is left in
// clean_.
class Soak {
public:
    // plan_ is a reference into day_.steps, so day_ must be built first; members are initialised
    // in declaration order, and day_ is declared before plan_. deliveredAt_ starts at -1 for every
    // delivery of the day.
    Soak(Program& program, Recorder& dialogs, fs::path folder, int control, fs::path simTrace,
         double seconds, unsigned seed)
        : program_(program),
          dialogs_(dialogs),
          folder_(std::move(folder)),
          control_(control),
          simTrace_(std::move(simTrace)),
          seed_(seed),
          day_(planDay(seconds, seed)),
          plan_(day_.steps),
          deliveredAt_(day_.deliveries.size(), -1) {
        // A single precise timer is re-armed by runDue for each next step, so steps are not run
        // early and at most one timer is pending.
        stepTimer_.setSingleShot(true);
        stepTimer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&stepTimer_, &QTimer::timeout, [this] { runDue(); });
        // The note is read the moment Send Msg is given back: the next line from the board
        // is logged right behind it, on the same line.
        auto drawn = program_.model.onChange;
        program_.model.onChange = [this, drawn](Control& control, Change what) {
            if (drawn) drawn(control, what);
            // Only the enabling or disabling of Send Msg matters here; every other change passes
            // through untouched.
            if (what == Change::Enabled && control.name() == "cmdSendMsg") sendButtonChanged();
        };
    }

    void begin() {
        // now() counts from here, while dayTime() counts from dayStart_, which is set only once
        // the board is found. The plan's step times are in dayTime().
        clock_.start();
        // The day starts once the board is found.
        waitFor([this] { return program_.form.session().found() && widgetUsable("cmdSendMsg"); },
                30,
                [this](bool found) {
                    // Not finding the board within 30 s is only reported, and the day runs anyway;
                    // report() later checks whether the board was found at the end.
                    if (!found) std::cerr << "soak: the board was not found at start\n";
                    // Every message asks for a delivery report.
                    Control& report = program_.model["chkReport"];
                    // press() is given only when the box is unchecked. reportAsked_ records
                    // whether it ended up checked; if it did not, report() says that delivery
                    // reports could not be checked.
                    if (!report.checked()) report.press();
                    reportAsked_ = report.checked();
                    // The memory and CPU baselines are taken once the board is found, so start-up
                    // is not counted in the day's figures.
                    rssStart_ = kib("VmRSS:");
                    cpuStart_ = cpuSeconds();
                    dayStart_ = now();
                    runDue();
                });
    }

private:
    double now() const { return clock_.elapsed() / 1000.0; }
    double dayTime() const { return now() - dayStart_; }

    // Calls then(true) once done() holds, checked every 200 ms, or then(false) after `patience` s.
    void waitFor(std::function<bool()> done, double patience, std::function<void(bool)> then) {
        // The condition is checked before the deadline, so one that holds exactly at the deadline
        // still gives then(true), and a patience of 0 checks once. The closure holds a shared
        // pointer to itself, so each 200 ms single-shot can run it again after waitFor has
        // returned.
        const double giveUp = now() + patience;
        auto check = std::make_shared<std::function<void()>>();
        *check = [this, done, then, giveUp, check] {
            if (done()) return then(true);
            if (now() >= giveUp) return then(false);
            QTimer::singleShot(200, [check] { (*check)(); });
        };
        (*check)();
    }

    // Looks the widget up by object name in the real window. The result may be null; widgetUsable
    // treats null as not usable.
    QWidget* widget(const char* name) const { return program_.window.widget(name); }
    // A widget counts as usable only when it exists, is visible and is enabled. This is the same
    // test a user's eye would make before clicking.
    bool widgetUsable(const char* name) const {
        QWidget* w = widget(name);
        return w && w->isVisible() && w->isEnabled();
    }
    // The settings panel is judged open by the model's frmSet, not by a widget.
    bool settingsOpen() const { return program_.model["frmSet"].visible(); }
    // QTest sends a real left click to the button's centre, so the program's own signal path runs
    // as it would for a user.
    void click(const char* name) {
        QTest::mouseClick(qobject_cast<QAbstractButton*>(widget(name)), Qt::LeftButton);
    }
    bool control(const std::string& command) {
        // Each command goes as one newline-ended line to the FIFO, which is opened non-blocking. A
        // failed write or a short one (for example, a full pipe) counts as a lost control line and
        // returns false, so the step's own bookkeeping is skipped.
        const std::string line = command + "\n";
        if (::write(control_, line.data(), line.size()) == static_cast<ssize_t>(line.size()))
            return true;
        ++controlLost_;
        return false;
    }
    // The status line as UTF-8, as the program last set it.
    std::string status() const { return utf8(program_.model["lblStatus"].text()); }

    void runDue() {
        while (next_ < plan_.size() && plan_[next_].at <= dayTime()) run(plan_[next_++]);
        if (next_ < plan_.size()) {
            // Re-arms for the next step. For example, a next step at 12.30 s with dayTime 12.05
            // gives 250 ms. An overdue step is clamped to 0 ms.
            stepTimer_.start(std::max(0, static_cast<int>((plan_[next_].at - dayTime()) * 1000)));
            return;
        }
        // The day is over: whatever is under way ends, the board is found again, and the
        // messages from the network are shown.
        const double cpuDay = cpuSeconds() - cpuStart_, dayLength = dayTime();
        // Both wind-down waits go on to the next stage whether or not their condition came true
        // (the bool is ignored): up to 120 s for the send or settings cycle to end, then up to 30
        // s for the board.
        waitFor([this] { return !busy(); }, 120,
                [this, cpuDay, dayLength](bool) {
                    waitFor([this] { return program_.form.session().found(); }, 30,
                            [=, this](bool) { lastArrivals(cpuDay, dayLength); });
                });
    }

    // The messages from the network get time to be read and shown (one that came during a
    // restart is listed after it). Those that still wait in the network for a place in a
    // full storage come once the user deletes, as a user who sees the status line would.
    // A link that flapped is summed up a minute after it steadied, and the last reports come
    // a few seconds after their messages: the end waits for both.
    void lastArrivals(double cpuDay, double dayLength) {
        // For example, a day of 600 s whose last network step came at 580 s gives max(610, 645) =
        // 645 s, so the end waits for a flapping link's one-minute summing-up. The patience is 45
        // s beyond that point.
        const double notBefore = std::max(dayLength + 10, lastNetworkStep_ + 65);
        waitFor([this, notBefore] { return allShown() && dayTime() >= notBefore; },
                45 + std::max(0.0, notBefore - dayTime()),
                [=, this](bool shown) {
                    // end waits 2 s more for late delivery reports and then writes the figures; it
                    // runs whether or not everything was shown.
                    auto end = [=, this](bool) {
                        QTimer::singleShot(2000, [=, this] { report(cpuDay, dayLength); });
                    };
                    if (shown) return end(true);
                    // If the messages were not all shown in time, Delete ALL is pressed once (when
                    // the panel allows it) to free storage for messages the network holds back,
                    // and the wait starts again for up to 90 s.
                    if (!settingsOpen() && widgetUsable("cmdDelMsg(0)")) {
                        click("cmdDelMsg(0)");
                        ++finalDeletes_;
                    }
                    waitFor([this, notBefore] { return allShown() && dayTime() >= notBefore; }, 90,
                            end);
                });
    }

    // Every message delivered has a row of its own text in the received file.
    bool allShown() const {
        // The received file is reread on every check, that is every 200 ms during the end waits.
        // Deliveries whose control line was lost (deliveredAt_ still -1) are skipped. Rows are
        // matched by text only; the sender is checked later, in arrivals().
        const ReceivedCsv file = readReceived(readFile(receivedPath()));
        for (std::size_t n = 0; n < day_.deliveries.size(); ++n) {
            if (deliveredAt_[n] < 0) continue;
            const Delivery& d = day_.deliveries[n];
            if (std::none_of(file.rows.begin(), file.rows.end(),
                             [&](const ReceivedRow& row) { return row.text == d.text; }))
                return false;
        }
        return true;
    }
    fs::path receivedPath() const { return folder_ / "pcsms.received.csv"; }

    // The driver's own view of activity: a send still trying for its turn, a send whose note has
    // not come, or a settings cycle not yet closed.
    bool busy() const { return inFlight_ || attempting_ || settingsPending_; }

    void run(const Step& step) {
        // The log is scanned before every step, so its notes are counted before a later SAVE-CLOSE
        // can clear it.
        scanLog();
        switch (step.act) {
            case Act::Say:
                // Chatter, unplug, restart and report lines go straight to the simulator; only the
                // count of asks is booked here. restarts_ is keyed by the command text.
                ++said_;
                control(step.arg);
                return;
            case Act::Unplug:
                ++unplugs_;
                control(step.arg);
                return;
            case Act::Restart:
                ++restarts_[step.arg];
                control(step.arg);
                return;
            case Act::Send:
                // A "plain" step always sends the ASCII text. The others take the kinds in turn
                // through turn_ (0, 1, 2, 3, 4, 0, ...), so plain steps do not shift the rotation.
                return send(step.arg == "plain" ? 0 : static_cast<int>(turn_++ % std::size(texts)));
            case Act::Read: {
                // The step's argument picks which stored message's Read button is pressed. The
                // press is skipped while the settings panel is open or the button is not usable.
                const std::string name = "cmdReadMsg(" + step.arg + ")";
                if (!settingsOpen() && widgetUsable(name.c_str())) {
                    click(name.c_str());
                    ++reads_;
                } else {
                    ++readsSkipped_;
                }
                return;
            }
            case Act::Settings:
                return settings();
            case Act::Deliver:
                // A delivery counts as told only when its control line was written, so a lost line
                // shows later as "not delivered (control line lost)" rather than as a message the
                // program lost.
                if (control(step.arg)) deliveredAt_[step.delivery] = dayTime();
                return;
            case Act::DeleteAll:
                if (!settingsOpen() && widgetUsable("cmdDelMsg(0)")) {
                    click("cmdDelMsg(0)");
                    ++deletes_;
                } else {
                    ++deletesSkipped_;
                }
                return;
            case Act::Network:
                if (control(step.arg)) {
                    // Only "network lost" counts as a loss made, but every written network step
                    // moves lastNetworkStep_, which lastArrivals uses to wait 65 s past the last
                    // change.
                    if (step.arg == "network lost") ++lossesMade_;
                    lastNetworkStep_ = dayTime();
                }
                return;
            case Act::Report:
                ++reportSteps_;
                control(step.arg);
                return;
            case Act::QuietStart:
                // Snapshots CPU, time, log size and whether the program is calm. QuietEnd uses
                // these to judge the stretch.
                quiet_ = Quiet{cpuSeconds(), now(), program_.model.log.size(), calm()};
                return;
            case Act::QuietEnd: {
                // A stretch counts as idle only if the program was calm at both ends and the log
                // did not grow in between. For example, 0.02 s of CPU over 10 s gives 0.2 % of a
                // core. Any other stretch is counted in quietBusy_.
                const bool calmThrough =
                    quiet_.calm && calm() && program_.model.log.size() == quiet_.logSize;
                if (calmThrough)
                    idleCpu_.push_back((cpuSeconds() - quiet_.cpu) / (now() - quiet_.at) * 100);
                else
                    ++quietBusy_;
                return;
            }
        }
    }

    // Found, with nothing under way: the program only waits.
    bool calm() const { return program_.form.session().found() && !busy(); }

    // --- sending -------------------------------------------------------------------------
    void send(int kind) {
        // One message at a time: a Send step that comes while the previous message is still trying
        // or in flight is dropped, not queued.
        if (attempting_ || inFlight_) {
            ++sendsSkipped_;  // the message before still waits for its turn or its verdict
            return;
        }
        attempting_ = true;
        // Tags start at 1 and are also used up by sends that are later given up, so tags in
        // givenUp_ never appear in messages_.
        const long tag = ++tags_;
        attempt(tag, kind, now() + 15);
    }

    // One press of Send Msg, when the panel lets the user; tried again every 2 s for 15 s.
    void attempt(long tag, int kind, double giveUp) {
        // The number is retyped only when the field holds a different one. The body is always
        // cleared and typed afresh with "#<tag> " in front, so the text of each message carries
        // its tag.
        if (!settingsOpen() && widgetUsable("cmdSendMsg")) {
            auto* to = qobject_cast<QLineEdit*>(widget("txtTelBroj"));
            const std::string number = numberFor(tag);
            if (to->text() != QString::fromUtf8(number)) {
                to->clear();
                type(to, number);
            }
            auto* body = qobject_cast<QPlainTextEdit*>(widget("txtMsg"));
            body->clear();
            type(body, "#" + std::to_string(tag) + " " + texts[kind]);
            // The mark is taken before the click, so the note search later starts at what this
            // send put in the log.
            const std::uint64_t mark = program_.model.log.size();
            click("cmdSendMsg");
            // The status is read straight after the synchronous click. "sending..." means the
            // program took the message. Any other status counts as a refusal under its exact text,
            // and the press is tried again.
            const std::string shown = status();
            if (shown == "sending...") {
                attempting_ = false;
                inFlight_ = true;
                messages_.push_back({tag, kind, dayTime(), mark, {}, {}});
                return;
            }
            ++refusals_[shown];
        } else {
            ++panelClosed_;
        }
        // The deadline is checked after a try, so at least one try is made. With 15 s of patience
        // and 2 s between tries, that is about nine tries before the tag goes to givenUp_.
        if (now() >= giveUp) {
            attempting_ = false;
            givenUp_.push_back(tag);
            return;
        }
        QTimer::singleShot(2000, [this, tag, kind, giveUp] { attempt(tag, kind, giveUp); });
    }

    // Types UTF-8 text key by key, as a keyboard with those letters would.
    static void type(QWidget* target, const std::string& text) {
        // Each UTF-16 unit is sent as its own key press and release, with key code 0 and the
        // character as the event's text. sendEvent delivers them synchronously, so the field holds
        // the whole text when the loop ends.
        for (const QChar c : QString::fromStdString(text)) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
            QApplication::sendEvent(target, &release);
        }
    }

    // The message in flight has ended once Send Msg is usable again; its note is what the
    // log got last, after the "SMS Msg send" the notes begin with.
    void sendButtonChanged() {
        // Called on every enabling or disabling of Send Msg; only the enabling that ends a send in
        // flight is acted on. messages_.back() is the message in flight, because sends never
        // overlap.
        if (!inFlight_ || !program_.model["cmdSendMsg"].enabled()) return;
        inFlight_ = false;
        Message& m = messages_.back();
        // The log may have been started afresh meanwhile (text mode set after SAVE-CLOSE).
        const LogModel& log = program_.model.log;
        std::string tail;
        // If the log has become shorter than the mark, it was started afresh, so the whole log is
        // searched instead.
        log.forEachPiece(log.size() >= m.logMark ? m.logMark : 0, log.size(),
                         [&](std::string_view piece) { tail.append(piece); });
        // The last "SMS Msg send" after the mark is taken, and everything from it to the end of
        // the log becomes the note, including any board line logged behind it on the same line.
        const std::size_t at = tail.rfind("SMS Msg send");
        if (at != std::string::npos) m.note = tail.substr(at);
        // Kept for the message's row when the send ended without a note.
        m.statusAtEnd = status();
    }

    // The notes of resumes, counted as they come: a search restarted by SAVE-CLOSE clears
    // the log once text mode is set.
    void scanLog() {
        // Counts incrementally. logSeen_ is how many bytes have been counted, and logTail_ holds
        // the up to 64 bytes just before that point.
        const LogModel& log = program_.model.log;
        std::string seen;
        if (logSeen_ > 0 && logSeen_ <= log.size())
            log.forEachPiece(logSeen_ - std::min<std::uint64_t>(logSeen_, 64), logSeen_,
                             [&](std::string_view piece) { seen.append(piece); });
        // If the log is shorter than what was counted, or those 64 bytes changed, the log was
        // started afresh, so counting restarts from 0 and one clear is booked.
        if (logSeen_ > log.size() || seen != logTail_) {
            ++logCleared_;
            logSeen_ = 0;
        }
        std::string fresh;
        log.forEachPiece(logSeen_, log.size(),
                         [&](std::string_view piece) { fresh.append(piece); });
        // A note is counted once its line has ended.
        const std::size_t end = fresh.rfind('\n');
        if (end == std::string::npos) return;
        fresh.resize(end + 1);
        // countIn counts every occurrence, so a note is counted once for each time its words
        // appear in the log.
        wentAway_ += countIn(fresh, "the device went away");
        foundAgain_ += countIn(fresh, "The board is back: found again.");
        smsFromLines_ += countIn(fresh, "SMS from ");
        storageLow_ += countIn(fresh, "SIM message storage: ");
        storageFull_ += countIn(fresh, "SIM message storage full: ");
        networkLostNotes_ += countIn(fresh, "Network lost: ");
        networkBackNotes_ += countIn(fresh, "Network back: ");
        networkUnstableNotes_ += countIn(fresh, "Network unstable: ");
        const std::string unmatched = "Delivery report for no message sent from here (to ";
        // For each unmatched-report note, the number runs from after "(to " up to the next comma
        // and is booked by its tag; a number in another form is booked under -1.
        for (std::size_t at = fresh.find(unmatched); at != std::string::npos;
             at = fresh.find(unmatched, at + 1)) {
            ++unmatchedReports_;
            const std::size_t start = at + unmatched.size(), comma = fresh.find(',', start);
            if (comma != std::string::npos)
                ++unmatchedNotes_[tagOfNumber(fresh.substr(start, comma - start))];
        }
        // at + 7 is the '+' of the number. The words after the number decide the kind: "SMS to
        // +381641230012 delivered." books a delivered note for tag 12, and " not delivered: "
        // books a failure. Any other "SMS to" line is not counted.
        for (std::size_t at = fresh.find("SMS to +"); at != std::string::npos;
             at = fresh.find("SMS to +", at + 1)) {
            const std::size_t space = fresh.find(' ', at + 7);
            if (space == std::string::npos) continue;
            const long tag = tagOfNumber(fresh.substr(at + 7, space - at - 7));
            if (fresh.compare(space, 11, " delivered ") == 0 ||
                fresh.compare(space, 11, " delivered.") == 0)
                ++deliveredNotes_[tag];
            else if (fresh.compare(space, 16, " not delivered: ") == 0)
                ++notDeliveredNotes_[tag];
        }
        // Moves past what was counted and keeps its last up to 64 bytes, so the next scan can tell
        // whether the log was restarted.
        logSeen_ += fresh.size();
        logTail_.clear();
        log.forEachPiece(logSeen_ - std::min<std::uint64_t>(logSeen_, 64), logSeen_,
                         [&](std::string_view piece) { logTail_.append(piece); });
    }

    // --- the settings panel ----------------------------------------------------------------
    void settings() {
        // Skipped while a cycle is pending, while the panel is already open, or while Set is not
        // usable. A press made while the board is not found is also counted in settingsWhileAway_.
        if (settingsPending_ || settingsOpen() || !widgetUsable("cmdSet")) {
            ++settingsSkipped_;
            return;
        }
        settingsPending_ = true;
        if (!program_.form.session().found()) ++settingsWhileAway_;
        click("cmdSet");
        // The panel shows once the port is closed (a message under way ends first).
        waitFor([this] { return settingsOpen(); }, 90,
                [this](bool shown) {
                    if (!shown) {
                        settingsPending_ = false;
                        ++settingsSkipped_;
                        return;
                    }
                    QTimer::singleShot(1000, [this] {
                        if (widgetUsable("cmdExit")) {
                            click("cmdExit");
                            ++saves_;
                        }
                        settingsPending_ = false;
                    });
                });
    }

    // --- the figures -----------------------------------------------------------------------
    // The messages from the network held against the received file: each delivered one
    // should have exactly one row, its own sender and text.
    struct Arrivals {
        // Counts over the day's deliveries. lines are the table rows, and details holds altered
        // rows and the simulator's trace lines for each delivery with a verdict.
        int delivered = 0, long_ = 0, outOfOrder = 0;
        int shown = 0, rows = 0, lost = 0, twice = 0, altered = 0;
        int inbox = 0, partsAlone = 0, unknown = 0;
        std::vector<std::string> lines, details;
    };
    Arrivals arrivals(const std::string& simTrace, std::vector<std::string>& anomalies) const {
        const ReceivedCsv file = readReceived(readFile(receivedPath()));
        Arrivals in;
        const auto& deliveries = day_.deliveries;
        std::vector<int> exact(deliveries.size()), altered(deliveries.size());
        std::map<std::string, int> others;  // untagged rows: the inbox file's messages
        for (const ReceivedRow& row : file.rows) {
            // A row whose tag is between 1 and the number of deliveries belongs to deliveries[tag
            // - 1]. Any other positive tag is unknown; an untagged row that starts with "[part "
            // is a part shown on its own; anything else is grouped by sender and text as an inbox
            // message.
            const long tag = incomingTag(row.text);
            if (tag < 1 || tag > static_cast<long>(deliveries.size())) {
                if (tag > 0)
                    ++in.unknown;
                else if (row.text.rfind("[part ", 0) == 0)
                    ++in.partsAlone;
                else
                    ++others[row.sender + "\n" + row.text];
                continue;
            }
            const Delivery& d = deliveries[tag - 1];
            // A row counts as exact only when both its text and its sender match the delivery. Any
            // other row with that tag is booked as altered and shown in full among the details.
            if (row.text == d.text && row.sender == d.sender) {
                ++exact[tag - 1];
            } else {
                ++altered[tag - 1];
                in.details.push_back("R" + std::to_string(tag) + " shown as: " + row.sender + ": " +
                                     row.text);
            }
        }
        // The same inbox message shown more than once is an anomaly. Each distinct one still adds
        // all its rows to the inbox count.
        for (const auto& [text, n] : others) {
            in.inbox += n;
            if (n > 1)
                anomalies.push_back("a message of the inbox file shown " + std::to_string(n) +
                                    " times");
        }
        for (std::size_t n = 0; n < deliveries.size(); ++n) {
            const Delivery& d = deliveries[n];
            in.rows += exact[n];
            in.altered += altered[n];
            std::string verdict;
            // A delivery whose control line was lost gets a verdict too, so it is listed among the
            // anomalies and the run does not count as clean.
            if (deliveredAt_[n] < 0) {
                verdict = "not delivered (control line lost)";
            } else {
                ++in.delivered;
                // Kinds 3 to 5 are counted as long, and an "order=" option as parts out of order.
                if (d.kind >= 3 && d.kind <= 5) ++in.long_;
                if (d.options.find("order=") != std::string::npos) ++in.outOfOrder;
                if (exact[n] > 0) ++in.shown;
                // Verdicts combine. For example, two exact rows and one altered row give "SHOWN 2
                // TIMES, 1 ALTERED"; no exact row gives "NOT SHOWN".
                if (exact[n] == 0) {
                    ++in.lost;
                    verdict = "NOT SHOWN";
                } else if (exact[n] > 1) {
                    ++in.twice;
                    verdict = "SHOWN " + std::to_string(exact[n]) + " TIMES";
                }
                if (altered[n])
                    verdict +=
                        (verdict.empty() ? "" : ", ") + std::to_string(altered[n]) + " ALTERED";
            }
            std::ostringstream line;
            line << "| R" << d.tag << " | "
                 << (deliveredAt_[n] < 0 ? std::string("—") : fixed(deliveredAt_[n], 0) + " s")
                 << " | " << incomingKind(d.kind) << " | " << (d.options.empty() ? "—" : d.options)
                 << " | " << exact[n] << (verdict.empty() ? "" : " (" + verdict + ")") << " |";
            in.lines.push_back(line.str());
            if (verdict.empty()) continue;
            anomalies.push_back("R" + std::to_string(d.tag) + ": " + verdict);
            // What the simulator did with it: its lines that name the tag.
            const std::string mark = "R" + std::to_string(d.tag) + " ",
                              part = "(R" + std::to_string(d.tag) + ")";
            std::istringstream trace(simTrace);
            int shown = 0;
            for (std::string l; std::getline(trace, l) && shown < 12;)
                if (l.find(mark) != std::string::npos || l.find(part) != std::string::npos) {
                    in.details.push_back("R" + std::to_string(d.tag) +
                                         " in the simulator's trace: " + l);
                    ++shown;
                }
        }
        if (in.partsAlone)
            anomalies.push_back(std::to_string(in.partsAlone) + " part(s) shown on their own");
        if (in.unknown)
            anomalies.push_back(std::to_string(in.unknown) + " row(s) of no delivered message");
        if (!file.headerRight) anomalies.push_back("the received file has no header row");
        if (file.malformed)
            anomalies.push_back(std::to_string(file.malformed) +
                                " malformed row(s) in the received file");
        return in;
    }

    // The reports the simulator gave, held against the log's delivery notes: each message
    // is sent to a number of its own, so a note names its message. A message whose every
    // report (each part's) reached the program as delivered is noted delivered once; one
    // with a failure that reached it, not delivered once; one the network never reported
    // on, or whose report the modem did not pass on (AT+CNMI asking for none just after a
    // restart), may go unnoted, but never twice nor against what its reports said.
    struct Reports {
        // Counts over the simulator's reports and the log's notes. lines are the table rows for
        // each message.
        int okAsked = 0, okNotAsked = 0;
        int asked = 0, given = 0, notRouted = 0, unheard = 0, waited = 0, ofParts = 0;
        int endDelivered = 0, endFailed = 0, endNone = 0;
        int delivered = 0, notDelivered = 0, noteOfNoMessage = 0;
        int neverNoted = 0, neverNotedNone = 0, neverNotedNotRouted = 0, neverNotedUnheard = 0;
        int notNoted = 0, notedTwice = 0, againstReport = 0;
        std::vector<std::string> lines;
    };
    Reports reportsOf(const TraceFigures& t, std::vector<std::string>& anomalies) const {
        Reports r;
        // First, totals over every report the simulator traced: the statuses it gave, those not
        // passed on, those unheard, those that waited, and how each asked report ends. A negative
        // tag marks a report on parts of a message that was never sent whole.
        for (const TraceFigures::Report& report : t.reports) {
            ++r.asked;
            r.given += static_cast<int>(report.given.size());
            r.notRouted += report.dropped;
            r.unheard += report.unheard;
            r.waited += report.waited;
            if (report.tag < 0) ++r.ofParts;
            switch (reportEnd(report.requested)) {
                case ReportEnd::Delivered: ++r.endDelivered; break;
                case ReportEnd::Failed: ++r.endFailed; break;
                case ReportEnd::None: ++r.endNone; break;
            }
        }
        // Notes are totalled by tag. A note whose tag belongs to no accepted send is counted as
        // naming no message.
        for (const auto& [tag, n] : deliveredNotes_) {
            r.delivered += n;
            if (std::none_of(messages_.begin(), messages_.end(),
                             [tag](const Message& m) { return m.tag == tag; }))
                r.noteOfNoMessage += n;
        }
        for (const auto& [tag, n] : notDeliveredNotes_) {
            r.notDelivered += n;
            if (std::none_of(messages_.begin(), messages_.end(),
                             [tag](const Message& m) { return m.tag == tag; }))
                r.noteOfNoMessage += n;
        }
        if (r.noteOfNoMessage)
            anomalies.push_back(std::to_string(r.noteOfNoMessage) +
                                " delivery note(s) naming no message sent");
        // Returns how many notes a map holds for a tag, or 0 when there are none.
        auto count = [](const std::map<long, int>& notes, long tag) {
            const auto found = notes.find(tag);
            return found == notes.end() ? 0 : found->second;
        };
        for (const Message& m : messages_) {
            std::vector<const TraceFigures::Report*> mine;
            for (const TraceFigures::Report& report : t.reports)
                if (report.tag == m.tag) mine.push_back(&report);
            const bool ok = outcomeOf(m.note) == Outcome::Ok;
            // An OK send is counted as asked or not asked by whether the simulator traced any
            // report for its tag.
            if (ok) ++(mine.empty() ? r.okNotAsked : r.okAsked);
            const int delivered = count(deliveredNotes_, m.tag),
                      notDelivered = count(notDeliveredNotes_, m.tag),
                      unmatched = count(unmatchedNotes_, m.tag);
            // A message with neither a traced report nor a note gets no row in the reports table.
            if (mine.empty() && delivered + notDelivered == 0) continue;
            // allDeliveredGiven starts true only when there are reports, and drops to false for
            // any report that gave no status starting with "delivered".
            bool failedGiven = false, allDeliveredGiven = !mine.empty(), endsFailed = false;
            bool none = false, notRouted = false, unheard = false;
            std::string asked, given;
            for (const TraceFigures::Report* report : mine) {
                asked += (asked.empty() ? "" : "; ") + std::to_string(report->reference) + ": " +
                         report->requested;
                bool deliveredGiven = false;
                for (const std::string& status : report->given) {
                    given += (given.empty() ? "" : "; ") + status;
                    if (status.rfind("failed", 0) == 0) failedGiven = true;
                    if (status.rfind("delivered", 0) == 0) deliveredGiven = true;
                }
                if (!deliveredGiven) allDeliveredGiven = false;
                const ReportEnd end = reportEnd(report->requested);
                if (end == ReportEnd::Failed) endsFailed = true;
                if (end == ReportEnd::None) none = true;
                if (report->dropped) notRouted = true;
                if (report->unheard) unheard = true;
            }
            std::string verdict;
            bool wrong = true;
            // The checks go in order: noted more than once; noted delivered although a report
            // failed or ends failed; noted not delivered although every report said delivered; no
            // note although a report that reached the program was final. Only these four count as
            // wrong.
            if (delivered + notDelivered > 1) {
                ++r.notedTwice;
                verdict = "NOTED " + std::to_string(delivered + notDelivered) + " TIMES";
            } else if (delivered && (failedGiven || endsFailed)) {
                ++r.againstReport;
                verdict = "NOTED DELIVERED, ITS REPORT SAID FAILED";
            } else if (notDelivered && allDeliveredGiven) {
                ++r.againstReport;
                verdict = "NOTED NOT DELIVERED, ITS REPORTS SAID DELIVERED";
            } else if (delivered + notDelivered == 0) {
                // Without a note, the message is explained rather than faulted when nothing final
                // reached the program. The reason is taken in this order: never reported, not
                // passed on by the modem, said while the port was closed.
                if (failedGiven || allDeliveredGiven) {
                    ++r.notNoted;
                    verdict = "REPORT NOT NOTED";
                } else {
                    wrong = false;
                    ++r.neverNoted;
                    if (none)
                        ++r.neverNotedNone, verdict = "never reported";
                    else if (notRouted)
                        ++r.neverNotedNotRouted, verdict = "report not passed on by the modem";
                    else if (unheard)
                        ++r.neverNotedUnheard, verdict = "report said while the port was closed";
                    else
                        verdict = "no final report";
                }
            } else {
                // One note that agrees with the reports: no verdict.
                wrong = false;
            }
            std::ostringstream line;
            line << "| #" << m.tag << " | " << (ok ? "OK" : "not OK") << " | "
                 << (asked.empty() ? "—" : asked) << " | " << (given.empty() ? "—" : given)
                 << " | " << delivered << " / " << notDelivered
                 << (verdict.empty() ? "" : " (" + verdict + ")")
                 << (unmatched ? "; " + std::to_string(unmatched) + " as for no message sent" : "")
                 << " |";
            r.lines.push_back(line.str());
            if (wrong) anomalies.push_back("#" + std::to_string(m.tag) + ": " + verdict);
        }
        return r;
    }

    // The network notes the plan's losses call for: each loss and return noted, but a
    // third loss within two minutes makes the link unstable, which is summed up once
    // when it has been steady for a minute (the plan's losses are far enough apart that
    // only a flap's own losses fall within two minutes of each other).
    struct NetworkNotes {
        // Counts of the lost, back and unstable notes.
        int lost = 0, back = 0, unstable = 0;
    };
    // The plan's loss events: a flap's losses are a few seconds apart, events minutes.
    int lossEvents() const {
        // A loss more than 30 s after the last return starts a new event; closer losses belong to
        // the same flap. For example, losses at 100, 105 and 112 s with returns at 103 and 108 s
        // make one event. All of the plan's network steps are counted, whether or not their lines
        // were written.
        int events = 0;
        double lastBack = -1000;
        for (const Step& step : day_.steps)
            if (step.act == Act::Network) {
                if (step.arg == "network back")
                    lastBack = step.at;
                else if (step.at - lastBack > 30)
                    ++events;
            }
        return events;
    }
    NetworkNotes networkExpected() const {
        // Each event of n losses expects min(n, 2) lost and back notes, and one unstable note when
        // n is 3 or more. For example, 4 losses give 2 / 2 / 1 and a single loss gives 1 / 1 / 0.
        NetworkNotes expected;
        int flaps = 0;
        double lastBack = -1000;
        auto close = [&] {
            expected.lost += std::min(flaps, 2);
            expected.back += std::min(flaps, 2);
            expected.unstable += flaps >= 3;
            flaps = 0;
        };
        for (const Step& step : day_.steps) {
            if (step.act != Act::Network) continue;
            if (step.arg == "network lost") {
                if (step.at - lastBack > 30) close();
                ++flaps;
            } else {
                lastBack = step.at;
            }
        }
        // The first close() runs with no flaps and adds nothing; this last one closes the final
        // event.
        close();
        return expected;
    }

    void report(double cpuDay, double dayLength) {
        // A last scan books the notes written since the final step. The log is then saved in full
        // to the folder as pcsms.log, next to the wire trace.
        scanLog();
        const std::string simTraceText = readFile(simTrace_);
        const TraceFigures t = readTrace(simTraceText);
        const std::string log = logText();
        std::ofstream(folder_ / "pcsms.log", std::ios::binary) << log;

        std::map<Outcome, int> outcomes;
        int lost = 0, twice = 0, againstNote = 0, unknownSent = 0, unasked = 0;
        std::vector<std::string> lines, anomalies;
        for (const Message& m : messages_) {
            const Outcome o = outcomeOf(m.note);
            ++outcomes[o];
            const auto found = t.sentByTag.find(m.tag);
            const int traced = found == t.sentByTag.end() ? 0 : found->second;
            std::string verdict;
            // Verdicts for each message in order: traced more than once; OK note but not traced
            // (lost); a not-sent or failed note yet traced once. An unknown fate or missing note
            // only records whether it went out, and is not an anomaly.
            if (traced > 1) {
                ++twice;
                verdict = "SENT " + std::to_string(traced) + " TIMES";
            } else if (o == Outcome::Ok && traced == 0) {
                ++lost;
                verdict = "LOST";
            } else if ((o == Outcome::NotSent || o == Outcome::Failed) && traced == 1) {
                ++againstNote;
                verdict = "SENT ALTHOUGH ITS NOTE SAYS NOT";
            } else if (o == Outcome::Unknown || o == Outcome::NoNote) {
                unknownSent += traced;
                verdict = traced ? "went out" : "did not go out";
            }
            std::ostringstream line;
            line << "| #" << m.tag << " | " << fixed(m.clickedAt, 0) << " s | " << kinds[m.kind]
                 << " | " << (m.note.empty() ? "(none; status: " + m.statusAtEnd + ")" : m.note)
                 << " | " << traced << (verdict.empty() ? "" : " (" + verdict + ")") << " |";
            lines.push_back(line.str());
            if (!verdict.empty() && verdict != "went out" && verdict != "did not go out")
                anomalies.push_back("#" + std::to_string(m.tag) + ": " + verdict);
        }
        // Tags the trace shows going out that no accepted click booked.
        for (const auto& [tag, n] : t.sentByTag)
            if (std::none_of(messages_.begin(), messages_.end(),
                             [tag](const Message& m) { return m.tag == tag; }))
                unasked += n;
        if (unasked)
            anomalies.push_back(std::to_string(unasked) +
                                " message(s) traced that were never asked for");
        if (t.untagged)
            anomalies.push_back(std::to_string(t.untagged) + " untagged message(s) traced");
        const Arrivals in = arrivals(simTraceText, anomalies);
        const Reports reports = reportsOf(t, anomalies);
        if (!reportAsked_) anomalies.push_back("Report delivery could not be checked");
        const NetworkNotes expected = networkExpected();
        if (static_cast<int>(networkLostNotes_) != expected.lost ||
            static_cast<int>(networkBackNotes_) != expected.back ||
            static_cast<int>(networkUnstableNotes_) != expected.unstable)
            anomalies.push_back("network notes lost / back / unstable " +
                                std::to_string(networkLostNotes_) + " / " +
                                std::to_string(networkBackNotes_) + " / " +
                                std::to_string(networkUnstableNotes_) + ", the losses call for " +
                                std::to_string(expected.lost) + " / " +
                                std::to_string(expected.back) + " / " +
                                std::to_string(expected.unstable));
        if (t.promptsLeft || t.promptAtEnd) anomalies.push_back("the modem was left at its prompt");
        const bool foundAtEnd = program_.form.session().found();
        if (!foundAtEnd) anomalies.push_back("the board was not found at the end");
        if (!dialogs_.warnings.empty()) anomalies.push_back("warnings were shown");

        // One clock tick as a share of a quiet stretch: at 100 ticks per second and a 10 s
        // stretch, one tick is 0.1 % of a core. This shows how coarse the idle figures are.
        const double tickPercent =
            100.0 / static_cast<double>(::sysconf(_SC_CLK_TCK)) / quietSeconds;
        double idleMean = 0, idleMax = 0;
        // Mean and maximum of the idle stretches; with no stretch both stay 0.
        for (double v : idleCpu_) idleMean += v / idleCpu_.size(), idleMax = std::max(idleMax, v);
        int refused = 0;
        for (const auto& [text, n] : refusals_) refused += n;
        std::string restarts;
        for (const auto& [form, n] : restarts_)
            restarts += (restarts.empty() ? "" : ", ") + form + " " + std::to_string(n);

        std::ostringstream out;
        // The figures go out as a Markdown table: first the totals, then one table each for sends,
        // network messages and reports.
        out << "## Soak: " << fixed(dayLength / 60, 1) << " min, seed " << seed_ << "\n\n"
            << "| figure | value |\n|---|---|\n"
            << "| messages asked for (send clicks accepted) | " << messages_.size() << " |\n"
            << "| notes: `SMS Msg send OK!` | " << outcomes[Outcome::Ok] << " |\n"
            << "| notes: FAILED, the port closed before the message went out | "
            << outcomes[Outcome::NotSent] << " |\n"
            << "| notes: FAILED, the modem refused or never prompted | "
            << outcomes[Outcome::Failed] << " |\n"
            << "| notes: fate unknown (port closed after the body, or no verdict) | "
            << outcomes[Outcome::Unknown] << " (" << unknownSent << " of them went out) |\n"
            << "| sends ended without a note (a failed write) | " << outcomes[Outcome::NoNote]
            << " |\n"
            << "| messages the simulator traced (`SMS to`) | " << t.sent << " |\n"
            << "| lost (OK note, not traced) / sent twice / sent against a FAILED note / never "
               "asked | "
            << lost << " / " << twice << " / " << againstNote << " / " << unasked << " |\n"
            << "| send clicks refused by the program | " << refused << " |\n"
            << "| send tries put off (panel disabled or settings open) | " << panelClosed_ << " |\n"
            << "| messages given up (15 s without a usable panel) / send steps skipped (the one "
               "before still under way) | "
            << givenUp_.size() << " / " << sendsSkipped_ << " |\n"
            << "| body prompts / left at the prompt / dropped by the modem | " << t.prompts << " / "
            << t.promptsLeft + (t.promptAtEnd ? 1 : 0) << " / " << t.promptsDropped << " |\n"
            << "| unplugs asked / device gone / device back | " << unplugs_ << " / "
            << t.devicesGone << " / " << t.devicesBack << " |\n"
            << "| resumes: `the device went away` / `The board is back: found again.` in the log | "
            << wentAway_ << " / " << foundAgain_ << " |\n"
            << "| log cleared (text mode set after SAVE-CLOSE found the board) | " << logCleared_
            << " |\n"
            << "| restarts asked (" << restarts << ") / traced | " << t.restarts << " |\n"
            << "| send commands the modem refused (PDU mode after a restart, not ready) | "
            << t.sendCommandsRefused << " |\n"
            << "| network: losses made (of them in flaps) / traced (`network: searching`) / "
               "`Network lost` / `Network back` / `Network unstable` notes (the losses call for) | "
            << lossesMade_ << " (" << lossesMade_ - lossEvents() << ") / " << t.networkLost << " / "
            << networkLostNotes_ << " / " << networkBackNotes_ << " / " << networkUnstableNotes_
            << " (" << expected.lost << " / " << expected.back << " / " << expected.unstable
            << ") |\n"
            << "| sends refused, no network (`+CMS ERROR: 331`, expected while lost) | "
            << t.sendsRefusedNoNetwork << " |\n"
            << "| delivery reports: messages sent OK with a report asked / without one / `report "
               "...` lines told the simulator | "
            << reports.okAsked << " / " << reports.okNotAsked << " / " << reportSteps_ << " |\n"
            << "| reports the simulator traced: asked (`report for N ... requested`; ending "
               "delivered / failed / none) / statuses given to the program / said while the port "
               "was closed / not passed on / waited in the network / asked for parts of a message "
               "never sent whole | "
            << reports.asked << " (" << reports.endDelivered << " / " << reports.endFailed << " / "
            << reports.endNone << ") / " << reports.given << " / " << reports.unheard << " / "
            << reports.notRouted << " / " << reports.waited << " / " << reports.ofParts << " |\n"
            << "| notes: `delivered` / `not delivered` / `Delivery report for no message sent "
               "from here` | "
            << reports.delivered << " / " << reports.notDelivered << " / " << unmatchedReports_
            << " |\n"
            << "| messages never noted (of them: the network never reports / the modem did not "
               "pass it on / said while the port was closed) | "
            << reports.neverNoted << " (" << reports.neverNotedNone << " / "
            << reports.neverNotedNotRouted << " / " << reports.neverNotedUnheard << ") |\n"
            << "| reports given, not noted / noted twice / noted against the report / notes "
               "naming no message | "
            << reports.notNoted << " / " << reports.notedTwice << " / " << reports.againstReport
            << " / " << reports.noteOfNoMessage << " |\n"
            << "| chatter lines said / control lines lost | " << said_ << " / " << controlLost_
            << " |\n"
            << "| messages from the network delivered (`deliver` lines; long / parts out of order) "
               "| "
            << in.delivered << " (" << in.long_ << " / " << in.outOfOrder << ") |\n"
            << "| as the simulator traced them: stored (and their parts stored) / held in the "
               "network, storage full / waited, modem not ready / announcement lost | "
            << t.messagesIn.stored << " (" << t.partsIn.stored << ") / "
            << t.messagesIn.held + t.partsIn.held << " / " << t.messagesIn.waited + t.partsIn.waited
            << " / " << t.messagesIn.announcementLost + t.partsIn.announcementLost << " |\n"
            << "| shown: delivered messages in the received file / its rows of them / `SMS from` "
               "lines seen in the log | "
            << in.shown << " / " << in.rows << " / " << smsFromLines_ << " |\n"
            << "| not shown (lost) / shown twice / shown altered | " << in.lost << " / " << in.twice
            << " / " << in.altered << " |\n"
            << "| other rows: the inbox file's messages / parts shown on their own / unknown | "
            << in.inbox << " / " << in.partsAlone << " / " << in.unknown << " |\n"
            << "| SIM storage: `nearly full` / `full` notes in the log / sends refused, storage "
               "full | "
            << storageLow_ << " / " << storageFull_ << " / " << t.sendsRefusedFull << " |\n"
            << "| Delete ALL msgs pressed / skipped / at the end / `AT+CMGD=1,4` traced | "
            << deletes_ << " / " << deletesSkipped_ << " / " << finalDeletes_ << " / "
            << t.deleteAll << " |\n"
            << "| Read msg pressed / skipped | " << reads_ << " / " << readsSkipped_ << " |\n"
            << "| Set, SAVE-CLOSE done (of them while the board was away or not yet found again) / "
               "skipped | "
            << saves_ << " (" << settingsWhileAway_ << ") / " << settingsSkipped_ << " |\n"
            << "| memory: RSS once found / peak (VmHWM) / final RSS | "
            << fixed(rssStart_ / 1024, 1) << " / " << fixed(kib("VmHWM:") / 1024, 1) << " / "
            << fixed(kib("VmRSS:") / 1024, 1) << " MiB |\n"
            << "| log at the end | " << log.size() << " bytes |\n"
            << "| CPU over the day | " << fixed(cpuDay / dayLength * 100, 2) << " % of a core |\n"
            << "| CPU while idle between events (" << idleCpu_.size() << " quiet " << quietSeconds
            << " s stretches, " << quietBusy_ << " not idle) | mean " << fixed(idleMean, 2)
            << " %, max " << fixed(idleMax, 2) << " % of a core (" << fixed(tickPercent, 2)
            << " % is one clock tick) |\n"
            << "| warnings shown | " << dialogs_.warnings.size() << " |\n"
            << "| at the end | " << (foundAtEnd ? "found" : "NOT FOUND") << ", status: " << status()
            << " |\n";
        out << "\nEach message (tag, when clicked, kind, note, `SMS to` lines traced):\n\n"
            << "| message | clicked | kind | note | traced |\n|---|---|---|---|---|\n";
        for (const std::string& line : lines) out << line << "\n";
        out << "\nEach message from the network (tag, when delivered, kind, options, rows of its "
               "text in the received file):\n\n"
            << "| message | delivered | kind | options | rows |\n|---|---|---|---|---|\n";
        for (const std::string& line : in.lines) out << line << "\n";
        for (const std::string& line : in.details) out << "\n" << line;
        out << "\n\nEach message with a report asked or a delivery note (tag, note, the reports "
               "asked by reference, the statuses given, `delivered` / `not delivered` notes and the "
               "reports noted as for no message sent from here):\n\n"
            << "| message | note | asked | given | noted |\n|---|---|---|---|---|\n";
        for (const std::string& line : reports.lines) out << line << "\n";
        for (const auto& [text, n] : refusals_) out << "\nRefused " << n << "x: " << text;
        for (const std::string& w : dialogs_.warnings) out << "\nWarning: " << w;
        for (const std::string& l : t.leftAt) out << "\nTaken as body text at the prompt: " << l;
        // The verdict is "clean." only with no anomalies; otherwise it lists them all, separated
        // by semicolons.
        out << "\n\n"
            << (anomalies.empty() ? std::string("Verdict: clean.") : "Verdict: " + join(anomalies))
            << "\n";
        std::cout << out.str() << std::flush;
        // clean_ is set before the form is closed without asking; main reads it once app.exec()
        // has returned.
        clean_ = anomalies.empty();
        program_.form.closeWithoutAsking();
    }

    // The whole log, piece by piece, as one string.
    std::string logText() const {
        std::string all;
        program_.model.log.forEachPiece(0, program_.model.log.size(),
                                        [&](std::string_view piece) { all.append(piece); });
        return all;
    }
    // A missing or unreadable file gives an empty string.
    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    static std::size_t countIn(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        // The search resumes one character past each hit, so overlapping occurrences are counted
        // too.
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1))
            ++n;
        return n;
    }
    // Formats with the given number of decimals: fixed(12.345, 1) gives "12.3".
    static std::string fixed(double value, int decimals) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
        return buffer;
    }
    static std::string join(const std::vector<std::string>& items) {
        std::string all;
        // Joins the items with "; ".
        for (const std::string& item : items) all += (all.empty() ? "" : "; ") + item;
        return all;
    }

    Program& program_;
    Recorder& dialogs_;
    fs::path folder_;
    int control_;
    fs::path simTrace_;
    unsigned seed_;
    // Must stay declared before plan_, which refers to its steps.
    const Day day_;
    const std::vector<Step>& plan_;
    // Index of the next plan step to run.
    std::size_t next_ = 0;
    QElapsedTimer clock_;
    QTimer stepTimer_;
    double dayStart_ = 0, cpuStart_ = 0, rssStart_ = 0;

    // The last tag handed out; the first send gets 1.
    long tags_ = 0;
    std::size_t turn_ = 0;  // the regular messages' turn through the kinds
    // The three flags behind busy(). At most one of attempting_ and inFlight_ is true at any time.
    bool attempting_ = false, inFlight_ = false, settingsPending_ = false;
    std::vector<Message> messages_;
    std::vector<long> givenUp_;
    // Refused send clicks, keyed by the status text the program showed.
    std::map<std::string, int> refusals_;
    // Restarts asked, keyed by the step's command text.
    std::map<std::string, int> restarts_;
    int panelClosed_ = 0, sendsSkipped_ = 0, said_ = 0, unplugs_ = 0, controlLost_ = 0;
    int reads_ = 0, readsSkipped_ = 0, saves_ = 0, settingsSkipped_ = 0, quietBusy_ = 0;
    int settingsWhileAway_ = 0;
    std::vector<double> deliveredAt_;  // when each of the day's deliveries was told, or -1
    int lossesMade_ = 0, reportSteps_ = 0;
    // Starts far in the past, so a day with no network step adds no wait at the end.
    double lastNetworkStep_ = -1000;
    bool reportAsked_ = false;
    std::size_t networkLostNotes_ = 0, networkBackNotes_ = 0, networkUnstableNotes_ = 0;
    std::size_t unmatchedReports_ = 0;
    std::map<long, int> deliveredNotes_, notDeliveredNotes_;  // by the tag their number names
    std::map<long, int> unmatchedNotes_;  // `Delivery report for no message ...`, by tag
    int deletes_ = 0, deletesSkipped_ = 0, finalDeletes_ = 0;
    // Bytes of the log already counted by scanLog.
    std::uint64_t logSeen_ = 0;
    // The up to 64 bytes just before logSeen_, used to tell whether the log was started afresh.
    std::string logTail_;
    std::size_t wentAway_ = 0, foundAgain_ = 0, logCleared_ = 0;
    std::size_t smsFromLines_ = 0, storageLow_ = 0, storageFull_ = 0;
    // The snapshot QuietStart takes, which QuietEnd compares against.
    struct Quiet {
        double cpu = 0, at = 0;
        std::uint64_t logSize = 0;
        bool calm = false;
    } quiet_;
    // CPU percentage of a core for each quiet stretch judged idle.
    std::vector<double> idleCpu_;

public:
    // True only when report() found no anomaly; main turns it into the exit code.
    bool clean_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    // Wrong usage, like a FIFO that cannot be opened, exits 2, which keeps it apart from the
    // failed soak's 1.
    if (argc < 5) {
        std::cerr << "usage: soak-driver FOLDER CONTROL-FIFO SIMULATOR-TRACE SECONDS [SEED]\n";
        return 2;
    }
    const fs::path folder = argv[1];
    // Opening a FIFO for writing with O_NONBLOCK fails at once when no reader has it open, so the
    // simulator must be reading the FIFO before the driver starts.
    const int control = ::open(argv[2], O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (control < 0) {
        std::perror(argv[2]);
        return 2;
    }
    const double seconds = std::stod(argv[4]);
    // The seed defaults to 1, so a run without one repeats the same day.
    const unsigned seed = argc > 5 ? static_cast<unsigned>(std::stoul(argv[5])) : 1;

    QApplication app(argc, argv);
    useLayoutFontSize();
    Recorder dialogs;
    // The program's wire trace goes into the folder as pcsms.trace.
    WireTrace wire(folder / "pcsms.trace");
    bool clean = false;
    {
        // Soak is declared after Program, so it is destroyed first and never outlives the program
        // it holds a reference to. Both are gone before the FIFO is closed.
        Program program(ExecutableInfo{folder, "pcsms"}, &dialogs, &wire);
        Soak soak(program, dialogs, folder, control, argv[3], seconds, seed);
        // If the program fails to start, the run exits 1, as a failed soak does.
        if (!program.start()) return 1;
        soak.begin();
        // Runs the event loop; the timers set up by begin() drive the whole day from here until
        // report() closes the form.
        app.exec();
        clean = soak.clean_;
    }
    ::close(control);
    return clean ? 0 : 1;
}
