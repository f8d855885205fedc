// The window's life: creation and wiring, Load, RestartSearch, closing the port and
// ending the program.
#include "form/form.h"

#include <utility>

#include "sms/sms_counter.h"

FormPcSms1::FormPcSms1(WindowModel& window, Dialogs& dialogs, SerialPort& port, EventLoop& loop,
                       ExecutableInfo exe)
    : window_(window),
      dialogs_(dialogs),
      MSComm1(port),
      loop_(loop),
      exe_(std::move(exe)),
      channel_(loop, [this](const Text& text) { MSComm1.Output(text); }),
      send_(channel_, port, loop,
            MessageSend::Events{
                [this] {
                    if (ending_) return;
                    setStatus(u"sending...");
                    sendingShown_ = statusChanges_;
                },
                [this](const Text& note) { messageEnded(note); },
                [this](int number) {
                    if (!ending_) showCommError(number);
                },
                [this](std::function<void(bool)> then) { textMode_.check(std::move(then)); }}),
      read_(channel_, MessageRead::Events{[this](const Text& text) {
                                              if (!ending_) RichTextBox1.appendDecoded(text);
                                          },
                                          [this](int number) {
                                              if (!ending_) showCommError(number);
                                          }}),
      textMode_(channel_, loop,
                TextMode::Events{
                    [this](const Text& result) {
                        if (ending_) return;
                        setStatus(u"The modem is not ready for SMS yet (" + result +
                                      u"): asking again every 3 seconds.",
                                  colours::lightYellow);
                    },
                    [this] {
                        if (!ending_) setStatus(u"The modem is ready for SMS.", colours::green);
                    },
                    [this](int number) {
                        if (ending_) return;
                        // The board went away right after answering: say so, and leave the
                        // log alone.
                        textModeFailed_ = true;
                        showCommError(number);
                    }}),
      lblStatus(window["lblStatus"]),
      lblDevCode(window["lblDevCode"]),
      Frame1(window["Frame1"]),
      RichTextBox1(window.log) {
    Timer1 = loop_.makeTimer(
        Millis(2000), [this] { handleEvent([this] { window_["cmdInicijalizacija"].press(); }); });
    TimerCom = loop_.makeTimer(Millis(3000), [this] { handleEvent([this] { TimerCom_Timer(); }); });
    textModeTimer_ = loop_.makeTimer(Millis(500), [this] { handleEvent([this] { textModeStep(); }); });
    queryTimer_ = loop_.makeTimer(Millis(200), [this] {
        queryTimer_->stop();
        handleEvent([this] { outputCommand(u"AT+AOR"); });
    });
    stopTimer_ = loop_.makeTimer(Millis(3000), [this] {
        stopTimer_->stop();
        if (!ending_) endProgram();
    });
    // The port's events run while the port closes too: the modem's answers end the close.
    MSComm1.OnComm = [this] {
        try {
            MSComm1_OnComm();
        } catch (const CommError& e) {
            if (!ending_) showCommError(e.number());
        }
    };

    wire(window_["cmdInicijalizacija"], [this] { cmdInicijalizacija_Click(); });
    wire(window_["cmdStartno"], [this] { cmdStartno_Click(); });
    wire(window_["cmdSet"], [this] { cmdSet_Click(); });
    wire(window_["cmdExit"], [this] { cmdExit_Click(); });
    wire(window_["cmdHelp"], [this] { window_["frmHelp"].setVisible(true); });
    wire(window_["cmdCloseHelp"], [this] { window_["frmHelp"].setVisible(false); });
    wire(window_["cmdSendMsg"], [this] { cmdSendMsg_Click(); });
    wire(window_["cmdClearTB"], [this] { cmdClearTB_Click(); });
    for (int n = 1; n <= 5; ++n) wire(window_("cmdReadMsg", n), [this, n] { cmdReadMsg_Click(n); });
    for (int n = 0; n <= 5; ++n) wire(window_("cmdDelMsg", n), [this, n] { cmdDelMsg_Click(n); });
    for (int n = 1; n <= 8; ++n) wire(window_("cmdOut", n), [this, n] { cmdOut_Click(n); });
    window_["txtMsg"].onUserText = [this] {
        window_["lblCount"].setText(smsCounter(window_["txtMsg"].text()));
    };
    wire(window_["cmdAll1"], [this] { cmdAll1_Click(); });
    wire(window_["cmdAll0"], [this] { cmdAll0_Click(); });
    wire(window_["cmdIspis"], [this] { cmdIspis_Click(); });
}

FormPcSms1::~FormPcSms1() {
    MSComm1.OnComm = nullptr;
}

void FormPcSms1::wire(Control& control, std::function<void()> handler) {
    control.onClick = [this, handler = std::move(handler)] { handleEvent(handler); };
}

void FormPcSms1::handleEvent(const std::function<void()>& handler) {
    if (ending_ || closing_) return;
    try {
        handler();
    } catch (const CommError& e) {
        showCommError(e.number());
    }
}

void FormPcSms1::setStatus(const Text& caption) {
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
    textMode_.stop();
    LoadSettings();
    setStatus(u"Status:", colours::lightYellow);
    DeviceFound = false;
    resuming_ = resumed_ = false;
    Timer1->start();
}

bool FormPcSms1::Unload() {
    if (ending_) return true;
    // The desktop runs events while the question stands open: a message on its way goes
    // on meanwhile, its body on time.
    const Answer answer =
        dialogs_.askYesNoCancel(u"Do you want to close/exit App ?", u"Exit Dialog");
    if (ending_) return true;  // ended while the question stood open (a signal)
    if (answer != Answer::Yes) return false;
    endProgram();
    // A close that waits for the modem ends the program itself once it is done.
    return !closing_;
}

void FormPcSms1::closeWithoutAsking() {
    if (!ending_) endProgram();
}

void FormPcSms1::endProgram() {
    ending_ = true;
    Timer1->stop();
    TimerCom->stop();
    textModeTimer_->stop();
    queryTimer_->stop();
    stopTimer_->stop();
    textMode_.stop();
    closePort([this] { loop_.quit(); });
}

void FormPcSms1::closePort(std::function<void()> then) {
    auto close = [this, then = std::move(then)] {
        closing_ = false;
        try {
            MSComm1.setPortOpen(false);
        } catch (const CommError&) {
            // Closed either way.
        }
        // Whatever was in flight or waiting on the port ends with it.
        channel_.portClosed();
        if (then) then();
    };
    if (!MSComm1.PortOpen()) return close();
    // Both are told: a read may wait behind a message, or a message behind a read.
    const bool sendWaits = send_.portClosing();
    const bool readWaits = read_.portClosing();
    if (!sendWaits && !readWaits) return close();
    closing_ = true;
    channel_.whenIdle(std::move(close));
}
