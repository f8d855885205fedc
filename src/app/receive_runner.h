// --on-receive PROGRAM: for each message that arrived, PROGRAM runs once, started
// directly (never through a shell), with the message in its environment (PCSMS_FROM,
// PCSMS_SENT, the network's time in ISO 8601, PCSMS_TEXT) and its text on its standard
// input, all UTF-8. One at a time, in the order the messages came, each for at most
// `limit`: then it is ended. The window never waits for it. A program that fails (cannot
// start, a status other than 0, a signal, the limit) is said in the log with its status
// and the first line of its standard error.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include "form/form.h"

class ReceiveRunner : public QObject {
public:
    static constexpr std::chrono::milliseconds defaultLimit{60000};
    // Messages that wait for their run; one more is said in the log and not run.
    static constexpr std::size_t queueBound = 1000;

    ReceiveRunner(FormPcSms1& form, std::string program,
                  std::chrono::milliseconds limit = defaultLimit);
    ~ReceiveRunner() override;
    ReceiveRunner(const ReceiveRunner&) = delete;
    ReceiveRunner& operator=(const ReceiveRunner&) = delete;

private:
    using Message = FormPcSms1::ScriptArrival;
    void arrived(const Message& message);
    void runNext();
    void ended(const Text& why);
    void note(const Text& what, const Message& message);

    FormPcSms1& form_;
    QString program_;
    std::chrono::milliseconds limit_;
    std::deque<Message> waiting_;
    std::unique_ptr<QProcess> process_;
    Message running_;
    QByteArray errors_;  // the start of its standard error
    bool overLimit_ = false;
    QTimer limitTimer_;
    QTimer killTimer_;  // a program that outlives SIGTERM gets SIGKILL
};
