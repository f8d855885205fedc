// The window's life: creation and wiring, Load, RestartSearch, closing, and the
// pause that lets other events run inside a handler.
#include "form/form.h"

#include <cmath>
#include <utility>

FormPcSms1::FormPcSms1(WindowModel& window, Dialogs& dialogs, SerialPort& port, EventLoop& loop,
                       ExecutableInfo exe)
    : window_(window),
      dialogs_(dialogs),
      MSComm1(port),
      loop_(loop),
      exe_(std::move(exe)),
      lblStatus(window["lblStatus"]),
      lblDevCode(window["lblDevCode"]),
      Frame1(window["Frame1"]),
      RichTextBox1(window.log) {
    Timer1 = loop_.makeTimer(
        Millis(2000), [this] { handleEvent([this] { window_["cmdInicijalizacija"].press(); }); });
    TimerCom = loop_.makeTimer(Millis(3000), [this] { handleEvent([this] { TimerCom_Timer(); }); });
    MSComm1.OnComm = [this] { handleEvent([this] { MSComm1_OnComm(); }); };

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

namespace {

// Sets a counter for as long as it lives and puts the old value back however the
// scope is left, exceptions included.
class ScopedValue {
public:
    ScopedValue(int& value, int during) : value_(value), saved_(std::exchange(value, during)) {}
    ~ScopedValue() { value_ = saved_; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    int& value_;
    int saved_;
};

}  // namespace

void FormPcSms1::handleEvent(const std::function<void()>& handler) {
    if (ending_ || closingPort_) return;
    if (handlerDepth_ > 0) {
        // Pressed from code by a running handler: it runs at once, and a failure goes
        // to the handler that pressed it.
        handler();
        return;
    }
    const ScopedValue depth(handlerDepth_, handlerDepth_ + 1);
    try {
        handler();
    } catch (const ProgramEnding&) {
        // The program is ending; the handler has unwound without touching anything.
    } catch (const CommError& e) {
        showCommError(e.number());
    }
}

void FormPcSms1::runLoop(const std::function<void()>& body) {
    {
        // Events that run from here on are events of their own, not presses from code.
        const ScopedValue depth(handlerDepth_, 0);
        body();
    }
    if (ending_) throw ProgramEnding{};
}

void FormPcSms1::PumpWait(double seconds, const std::function<bool()>& over) {
    const Nanos deadline = loop_.now() + Nanos(std::llround(seconds * 1e9));
    runLoop([&] {
        do {
            loop_.runPending(deadline);
        } while (!ending_ && loop_.now() < deadline && !(over && over()));
    });
}

void FormPcSms1::setStatus(const Text& caption) {
    lblStatus.setText(caption);
}

void FormPcSms1::setStatus(const Text& caption, Colour background) {
    lblStatus.setBackground(background);
    lblStatus.setText(caption);
}

void FormPcSms1::Load() {
    window_.setCaption(u"Kestrova:" + fromUtf8(exe_.name));
    setStatus(u"Status:");
    RestartSearch();
}

void FormPcSms1::RestartSearch() {
    LoadSettings();
    setStatus(u"Status:", colours::lightYellow);
    DeviceFound = false;
    Timer1->start();
}

bool FormPcSms1::Unload() {
    if (ending_) return true;
    if (awaitingBody_) {
        // The modem waits for a message body: while the question stood open, the body
        // would wait too. It is asked as soon as the body is out.
        closeAfterBody_ = true;
        return false;
    }
    Answer answer = Answer::Cancel;
    try {
        runLoop([&] {
            answer = dialogs_.askYesNoCancel(u"Do you want to close/exit App ?", u"Exit Dialog");
        });
    } catch (const ProgramEnding&) {
        return true;  // ended while the question was open (a signal)
    }
    if (answer != Answer::Yes) return false;
    endProgram();
    return true;
}

void FormPcSms1::askCloseAfterBody() {
    if (!std::exchange(closeAfterBody_, false)) return;
    if (Unload()) throw ProgramEnding{};
}

void FormPcSms1::closeWithoutAsking() {
    if (!ending_) endProgram();
}

void FormPcSms1::endProgram() {
    ending_ = true;
    Timer1->stop();
    TimerCom->stop();
    try {
        closePort();
    } catch (const CommError&) {
        // The program ends either way.
    }
    loop_.quit();
}

void FormPcSms1::closePort() {
    if (!MSComm1.PortOpen()) return;
    beforePortCloses();
    pending_.clear();  // answers to what was written on it are dropped with it
    MSComm1.setPortOpen(false);
}
