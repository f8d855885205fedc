// The window's side of pcsms --send and --status: a local socket that only this user
// can open, named after the executable's full path (script_protocol.h). Each connection
// says one request line and gets one answer line: a message goes to the form, which
// answers once the modem has given its verdict; the status is answered at once. Anything
// else is refused and said once in the log; a connection that says nothing is dropped.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <string>

#include "form/form.h"
#include "units/executable_info.h"

class QLocalSocket;

class ScriptServer : public QObject {
public:
    ScriptServer(FormPcSms1& form, ExecutableInfo exe);
    ~ScriptServer() override;
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    // Starts listening; false, said in the log, when there is no safe place for the
    // socket or another copy of this program listens there already.
    bool listen();
    // The socket's path while listening.
    const std::string& path() const { return path_; }

    // A connection that has not said its whole line by then is dropped.
    static constexpr int silencePatienceMs = 5000;

private:
    void accept();
    void readRequest(QLocalSocket* socket);
    void answer(QLocalSocket* socket, const std::string& line);
    void refuse(QLocalSocket* socket, const std::string& why);

    FormPcSms1& form_;
    ExecutableInfo exe_;
    QLocalServer server_;
    std::string path_;
};
