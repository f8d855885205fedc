// The window's life: creation and wiring, Load, RestartSearch, ending the program.
#include "form/form.h"

#include <utility>

#include "sms/sms_counter.h"

// The window's controller: the constructor builds the store, preferences, modem session and the
// workers that share it (sending, reading, text mode, arrivals, delivery reports, health), each
// given callbacks made by one of the *Events methods, then wires timers, session events, controls
// and preferences. Most callbacks first check session_.ending(), so nothing is shown once the end
// has begun. Clicks and timer ticks go through handleEvent, which drops them while the session
// ends or closes and turns a CommError into a shown error. Load leads to RestartSearch; Unload and
// closeWithoutAsking lead to endProgram, which stops every timer and text mode and asks the
// session to end, quitting the loop when it has.
FormPcSms1::FormPcSms1(WindowModel& window, Dialogs& dialogs, SerialPort& port, EventLoop& loop,
                       ExecutableInfo exe)
    : window_(window),
      dialogs_(dialogs),
      loop_(loop),
      exe_(std::move(exe)),
      store_(exe_.folder, exe_.name),
      prefs_(exe_.folder / (exe_.name + ".prefs")),
      session_(port, loop),
      send_(session_, loop, sendEvents()),
      read_(session_, readEvents()),
      textMode_(session_, loop, textModeEvents()),
      arrivals_(session_, loop, arrivalEvents()),
      reports_(session_, loop, DeliveryReports::Events{[this](const Text& note) {
                   // A delivery-report note is logged only while the session is not ending.
                   if (!session_.ending()) logNote(note);
               }}),
      health_(session_, loop, healthEvents()),
      received_(exe_.folder / (exe_.name + ".received.csv")),
      lblStatus(window["lblStatus"]),
      lblDevCode(window["lblDevCode"]),
      Frame1(window["Frame1"]),
      RichTextBox1(window.log) {
    // Each searchPeriod the search button is pressed as if clicked, through handleEvent, so a tick
    // during the end is dropped.
    Timer1 = loop_.makeTimer(
        searchPeriod, [this] { handleEvent([this] { window_["cmdInicijalizacija"].press(); }); });
    TimerCom = loop_.makeTimer(watchdogPeriod, [this] { handleEvent([this] { TimerCom_Timer(); }); });
    // The one-shot stops itself first, so it fires once for each start, then writes AT+AOR.
    queryTimer_ = loop_.makeOneShot([this] {
        queryTimer_->stop();
        handleEvent([this] { outputCommand(u"AT+AOR"); });
    });
    // Ends the program when it fires, unless the end has already begun.
    stopTimer_ = loop_.makeOneShot([this] {
        stopTimer_->stop();
        if (!session_.ending()) endProgram();
    });
    // What the program writes in the log itself is timed by the wall clock.
    RichTextBox1.clock = [&loop = loop_] { return loop.wallNow(); };
    sessionEvents();
    wireControls();
    wirePreferences();
}

MessageSend::Events FormPcSms1::sendEvents() {
    return MessageSend::Events{
        [this] {
            if (session_.ending()) return;
            setStatus(u"sending...");
            // Records the status-change count at which "sending..." was shown.
            sendingShown_ = statusChanges_;
        },
        [this](const Text& note) {
            // Both the message's own ending and the script's hear the same note.
            messageEnded(note);
            scriptSendEnded(note);
        },
        [this](int number) {
            if (!session_.ending()) showCommError(number);
        },
        [this](std::function<void(bool)> then) {
            textMode_.check([this, then = std::move(then)](bool restored) {
                // The modem had lost text mode: it restarted without a word, and forgot
                // its announcements and registration notices too.
                if (restored) {
                    arrivals_.start();
                    health_.start();
                }
                // The send goes on only after arrivals and health have been restarted.
                then(restored);
            });
        },
        [this](const Text& number, const std::vector<int>& references) {
            // The number and its message references go to the delivery reports.
            reports_.expect(number, references);
        }};
}

MessageRead::Events FormPcSms1::readEvents() {
    return MessageRead::Events{[this](const Text& text) {
                                   if (!session_.ending()) RichTextBox1.appendDecoded(text);
                               },
                               [this](int number) {
                                   if (!session_.ending()) showCommError(number);
                               }};
}

TextMode::Events FormPcSms1::textModeEvents() {
    return TextMode::Events{
        [this](const Text& result) {
            if (session_.ending()) return;
            // The period is shown in whole seconds by integer division: a 10000 ms retryPeriod
            // shows "10", one of 2500 ms shows "2".
            setStatus(u"The modem is not ready for SMS yet (" + result + u"): asking again every " +
                          decimal(TextMode::retryPeriod.count() / 1000) + u" seconds.",
                      colours::lightYellow);
        },
        [this] {
            if (session_.ending()) return;
            setStatus(u"The modem is ready for SMS.", colours::green);
            // Once ready, arrivals start soon and health after 1600 ms.
            arrivals_.startSoon();
            health_.start(Millis(1600));
        },
        [this](int number) {
            // The board went away right after answering: say so.
            if (!session_.ending()) showCommError(number);
        },
        [this](bool keepLog) {
            if (session_.ending()) return;
            // The log starts afresh with the line that found the board.
            if (!keepLog) RichTextBox1.setText(foundLine_ + u"\r\n", foundTime_);
            // A modem not ready for SMS yet is asked once it is.
            if (textMode_.notReady()) return;
            arrivals_.start();
            health_.start();
        }};
}

ModemHealth::Events FormPcSms1::healthEvents() {
    ModemHealth::Events events;
    events.changed = [this](const HealthState& state) {
        if (!session_.ending()) showHealth(state);
    };
    events.note = [this](const Text& note) {
        if (!session_.ending()) logNote(note);
    };
    // Each worker's othersBusy names the other workers, never itself.
    events.othersBusy = [this] { return send_.busy() || read_.busy() || arrivals_.busy(); };
    return events;
}

MessageArrivals::Events FormPcSms1::arrivalEvents() {
    MessageArrivals::Events events;
    events.arrived = [this](const Arrival& arrival) {
        if (session_.ending()) return;
        messageArrived(arrival);
        arrivedForScripts(arrival);
    };
    events.note = [this](const Text& note) {
        if (!session_.ending()) RichTextBox1.appendDecoded(note);
    };
    events.storageFull = [this](const Text& text) {
        if (session_.ending()) return;
        setStatus(text, colours::lightRed);
        logNote(text);
    };
    events.commError = [this](int number) {
        if (!session_.ending()) showCommError(number);
    };
    // A status report's PDU is decoded and handed to the delivery reports, with no check for the
    // end.
    events.statusReport = [this](const Text& pdu) { reports_.report(readStatusReport(pdu)); };
    events.othersBusy = [this] { return send_.busy() || read_.busy() || health_.busy(); };
    return events;
}

void FormPcSms1::wireControls() {
    wire(window_["cmdInicijalizacija"], [this] { cmdInicijalizacija_Click(); });
    wire(window_["cmdStartno"], [this] { cmdStartno_Click(); });
    wire(window_["cmdSet"], [this] { cmdSet_Click(); });
    wire(window_["cmdExit"], [this] { cmdExit_Click(); });
    wire(window_["cmdHelp"], [this] { window_["frmHelp"].setVisible(true); });
    wire(window_["cmdCloseHelp"], [this] { window_["frmHelp"].setVisible(false); });
    wire(window_["cmdSendMsg"], [this] { cmdSendMsg_Click(); });
    wire(window_["cmdClearTB"], [this] { cmdClearTB_Click(); });
    // Read buttons are numbered 1 to 5, delete buttons 0 to 5, output buttons 1 to 8.
    for (int n = 1; n <= 5; ++n) wire(window_("cmdReadMsg", n), [this, n] { cmdReadMsg_Click(n); });
    for (int n = 0; n <= 5; ++n) wire(window_("cmdDelMsg", n), [this, n] { cmdDelMsg_Click(n); });
    wire(window_["cmdReadAll"], [this] { cmdReadAll_Click(); });
    for (int n = 1; n <= 8; ++n) wire(window_("cmdOut", n), [this, n] { cmdOut_Click(n); });
    // Typing updates the count directly, without handleEvent.
    window_["txtMsg"].onUserText = [this] {
        window_["lblCount"].setText(smsCounter(window_["txtMsg"].text()));
    };
    wire(window_["cmdAll1"], [this] { cmdAll1_Click(); });
    wire(window_["cmdAll0"], [this] { cmdAll0_Click(); });
    wire(window_["cmdIspis"], [this] { cmdIspis_Click(); });
}

void FormPcSms1::sessionEvents() {
    ModemSession::Events events;
    events.received = [this](const ModemLine& line, ModemSession::Finding finding) {
        HandleRxLine(line, finding);
    };
    events.deviceLost = [this](bool first) { deviceLost(first); };
    events.commError = [this](int number) {
        if (!session_.ending()) showCommError(number);
    };
    session_.setEvents(std::move(events));
    // A "+CPIN: SIM P" line, claimed here, goes to simAsks.
    session_.unsolicited().claim(u"+CPIN: SIM P", [this](const ModemLine& line) { simAsks(line); });
}

void FormPcSms1::wire(Control& control, std::function<void()> handler) {
    // Every wired click runs through handleEvent.
    control.onClick = [this, handler = std::move(handler)] { handleEvent(handler); };
}

void FormPcSms1::handleEvent(const std::function<void()>& handler) {
    // A click while the session closes or ends does nothing.
    if (session_.ending() || session_.closing()) return;
    try {
        handler();
    } catch (const CommError& e) {
        showCommError(e.number());
    }
}

void FormPcSms1::setStatus(const Text& caption) {
    // Every status set, with or without a colour, counts a change.
    ++statusChanges_;
    lblStatus.setText(caption);
}

void FormPcSms1::setStatus(const Text& caption, Colour background) {
    ++statusChanges_;
    lblStatus.setBackground(background);
    lblStatus.setText(caption);
}

void FormPcSms1::Load() {
    window_.setCaption(u"Kestrova:" + fromUtf8(exe_.name));
    setStatus(u"Status:");
    RestartSearch();
}

void FormPcSms1::RestartSearch() {
    // Text mode is stopped before a new search, and the settings are loaded first because the
    // search uses settings_.ucAppName.
    textMode_.stop();
    LoadSettings();
    setStatus(u"Status:", colours::lightYellow);
    session_.search(settings_.ucAppName);
    Timer1->start();
}

bool FormPcSms1::Unload() {
    if (session_.ending()) return true;
    // The desktop runs events while the question stands open: a message on its way goes
    // on meanwhile, its body on time.
    const Answer answer =
        dialogs_.askYesNoCancel(u"Do you want to close/exit App ?", u"Exit Dialog");
    // The dialog runs events, so the end may have begun while it stood open.
    if (session_.ending()) return true;  // ended while the question stood open (a signal)
    if (answer != Answer::Yes) return false;
    endProgram();
    // A close that waits for the modem ends the program itself once it is done.
    return !session_.closing();
}

void FormPcSms1::closeWithoutAsking() {
    // Guards against starting the end a second time.
    if (!session_.ending()) endProgram();
}

void FormPcSms1::endProgram() {
    Timer1->stop();
    TimerCom->stop();
    queryTimer_->stop();
    stopTimer_->stop();
    textMode_.stop();
    // The loop quits only once the session reports its end is done.
    session_.end([this] { loop_.quit(); });
}
