/*
 * Queues each arrived message and runs the program for the messages one at a time. arrived appends
 * to waiting_ and calls runNext only when no process exists. runNext takes the front message,
 * starts a QProcess with the message in its environment and on its input, and arms the limit
 * timer. The process's finished signal, or a failure to start, reaches ended, which logs any
 * failure, schedules the process for deletion and calls runNext again. At the limit the process
 * gets SIGTERM, and two seconds later the kill timer sends SIGKILL.
 */
#include "receive_runner.h"

#include <csignal>

#include <QProcessEnvironment>

namespace {

// How much of a failed program's standard error is kept for its first line.
constexpr qsizetype errorsKept = 4096;
// The time a program has after SIGTERM at the limit before it is killed, in milliseconds.
constexpr int killAfterMs = 2000;

// Message fields are Text, while the environment takes QString; the conversion goes through UTF-8.
QString qText(const Text& text) {
    return QString::fromStdString(utf8(text));
}

}  // namespace

ReceiveRunner::ReceiveRunner(FormPcSms1& form, std::string program, std::chrono::milliseconds limit)
    : form_(form), program_(QString::fromStdString(program)), limit_(limit) {
    // A program that ends without reading its input must not end this one.
    std::signal(SIGPIPE, SIG_IGN);
    limitTimer_.setSingleShot(true);
    killTimer_.setSingleShot(true);
    // Marks the run so that finished reports the limit, whatever status the terminated program
    // then gives.
    connect(&limitTimer_, &QTimer::timeout, this, [this] {
        overLimit_ = true;
        process_->terminate();
        killTimer_.start(killAfterMs);
    });
    connect(&killTimer_, &QTimer::timeout, this, [this] { process_->kill(); });
    form_.onArrival([this](const Message& message) { arrived(message); });
}

ReceiveRunner::~ReceiveRunner() {
    // Unhooked first, so no arrival reaches a runner that is being destroyed.
    form_.onArrival(nullptr);
    if (process_) {
        // Disconnected so that the finished signal caused by the kill does not call ended, and
        // start the next message, on a runner that is going away.
        process_->disconnect(this);
        process_->kill();
        process_->waitForFinished(1000);
    }
}

void ReceiveRunner::arrived(const Message& message) {
    // A full queue drops the new message: with queueBound 1000 and 1000 messages waiting, the
    // 1001st is only noted. The running message is not counted.
    if (waiting_.size() >= queueBound)
        return note(u"not run: " + decimal(queueBound) + u" messages wait for it already", message);
    waiting_.push_back(message);
    // With a process alive, ended calls runNext once that process is done.
    if (!process_) runNext();
}

void ReceiveRunner::runNext() {
    if (waiting_.empty()) return;
    running_ = std::move(waiting_.front());
    waiting_.pop_front();
    // Cleared for each run, so the log shows this program's standard error only.
    errors_.clear();
    overLimit_ = false;
    process_ = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PCSMS_FROM", qText(running_.from));
    environment.insert("PCSMS_SENT", qText(running_.sent));
    environment.insert("PCSMS_TEXT", qText(running_.text));
    process_->setProcessEnvironment(environment);
    process_->setProgram(program_);
    process_->setArguments({});
    // Standard output is thrown away; only standard error is kept.
    process_->setStandardOutputFile(QProcess::nullDevice());
    connect(process_.get(), &QProcess::readyReadStandardError, this, [this] {
        const QByteArray bytes = process_->readAllStandardError();
        // left caps the total at errorsKept: with 4000 bytes kept and 500 arriving, only 96 are
        // appended.
        errors_.append(bytes.left(errorsKept - errors_.size()));
    });
    connect(process_.get(), &QProcess::started, this, [this] {
        // The text is written only once the process has started; closing the channel then gives
        // the program end of input.
        process_->write(QByteArray::fromStdString(utf8(running_.text)));
        process_->closeWriteChannel();
    });
    connect(process_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a start failure ends the run here, since no finished signal follows it.
        if (error == QProcess::FailedToStart)
            ended(u"cannot be started (" + fromUtf8(process_->errorString().toStdString()) + u")");
    });
    connect(process_.get(), &QProcess::finished, this,
            [this](int code, QProcess::ExitStatus status) {
                // Reads what remains, so a line written just before exit still reaches the log.
                const QByteArray rest = process_->readAllStandardError();
                errors_.append(rest.left(errorsKept - errors_.size()));
                // The limit is tested first and shown in whole seconds: 60000 ms reads as "took
                // over 60 s".
                if (overLimit_)
                    ended(u"took over " + decimal(limit_.count() / 1000) + u" s: ended");
                else if (status == QProcess::CrashExit)
                    ended(u"ended by a signal");
                else if (code != 0)
                    ended(u"exit status " + decimal(code));
                else
                    ended({});
            });
    // The limit counts from the start request.
    limitTimer_.start(limit_);
    process_->start();
}

void ReceiveRunner::ended(const Text& why) {
    limitTimer_.stop();
    killTimer_.stop();
    if (!why.empty()) {
        // Only the first line of standard error goes to the log; with no newline, all the kept
        // bytes go.
        const qsizetype lineEnd = errors_.indexOf('\n');
        const std::string first =
            errors_.left(lineEnd < 0 ? errors_.size() : lineEnd).toStdString();
        note(why + (first.empty() ? Text() : u": " + fromUtf8(first)), running_);
    }
    // Not deleted inside its own signal.
    process_.release()->deleteLater();
    // process_ is null after release, so once the queue is empty the next arrival starts a run
    // itself.
    runNext();
}

void ReceiveRunner::note(const Text& what, const Message& message) {
    // Every failure and every dropped message becomes one sentence in the form's log, naming the
    // program and the sender.
    form_.noteFromScripts(u"--on-receive " + fromUtf8(program_.toStdString()) +
                          u" for the message from " + message.from + u": " + what + u".");
}
