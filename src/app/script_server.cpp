/*
 * Serves pcsms scripts over a local socket: each connection sends one request line and gets one
 * answer line back. listen finds the socket's place, gives way to a copy that already answers
 * there, clears a leftover file and starts the server. accept drains the pending connections and
 * gives each one a silence timer and a read handler. The timer and the handler share one Heard, so
 * only the first of them to finish acts. Every reply goes through answer, which writes the line
 * and then disconnects.
 */
#include "script_server.h"

#include <memory>

#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include "script_protocol.h"

namespace {

// What a connection has said so far; once its line is read it says nothing more.
struct Heard {
    std::string bytes;
    bool done = false;
};

// Failed, and any value outside the three named, falls through to "failed".
std::string verdictWord(FormPcSms1::ScriptVerdict verdict) {
    switch (verdict) {
        case FormPcSms1::ScriptVerdict::Sent:
            return "sent";
        case FormPcSms1::ScriptVerdict::NoBoard:
            return "noboard";
        case FormPcSms1::ScriptVerdict::Failed:
            break;
    }
    return "failed";
}

}  // namespace

ScriptServer::ScriptServer(FormPcSms1& form, ExecutableInfo exe)
    : form_(form), exe_(std::move(exe)) {
    connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

ScriptServer::~ScriptServer() {
    server_.close();  // the socket file goes with it
}

bool ScriptServer::listen() {
    const script::SocketPlace place = script::listenPlace(exe_);
    if (!place.error.empty()) {
        form_.noteFromScripts(u"pcsms --send and --status cannot reach this window: " +
                              fromUtf8(place.error) + u".");
        return false;
    }
    const QString name = QString::fromStdString(place.path);
    // A socket left by a copy that crashed answers nobody; one that answers is another
    // copy of this very program, and keeps it.
    QLocalSocket probe;
    // The probe waits at most 1000 ms; only a connection made in that time counts as a live copy.
    probe.connectToServer(name);
    if (probe.waitForConnected(1000)) {
        form_.noteFromScripts(
            u"Another copy of this program answers pcsms --send and --status "
            u"already; this window does not.");
        return false;
    }
    // A socket file left behind would make listen fail, so it is removed first.
    QLocalServer::removeServer(name);
    // Must be set before listen, so the socket is created open only to this user.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name)) {
        form_.noteFromScripts(u"pcsms --send and --status cannot reach this window: " +
                              fromUtf8(server_.errorString().toStdString()) + u".");
        return false;
    }
    // Set only on success, so path() stays empty when listening failed.
    path_ = place.path;
    return true;
}

void ScriptServer::accept() {
    // One newConnection signal may stand for several connections, so the loop takes every pending
    // one.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // Shared by the timer's lambda and the readyRead lambda, and kept alive by whichever of
        // them lives longer.
        auto heard = std::make_shared<Heard>();
        // Parented to the socket, so the timer is deleted along with it.
        auto* silence = new QTimer(socket);
        silence->setSingleShot(true);
        connect(silence, &QTimer::timeout, socket, [this, socket, heard] {
            if (heard->done) return;
            heard->done = true;
            refuse(socket, heard->bytes.empty() ? "it said nothing" : "its line never ended");
        });
        silence->start(silencePatienceMs);
        // Deletes a refused or answered socket once answer's disconnect completes.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, heard] {
            // Bytes are read even after done, so anything sent after the line is drained and
            // thrown away.
            const QByteArray bytes = socket->readAll();
            if (heard->done) return;
            heard->bytes.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            const std::size_t end = heard->bytes.find('\n');
            // The handler waits for more until a LF arrives or maxLine bytes have gathered; in the
            // second case the whole buffer goes to readRequest.
            if (end == std::string::npos && heard->bytes.size() < script::maxLine) return;
            heard->done = true;
            const script::ReadRequest read = script::readRequest(
                end == std::string::npos ? heard->bytes : heard->bytes.substr(0, end));
            if (!read.request) return refuse(socket, read.error);
            if (read.request->kind == script::Request::Kind::status) {
                // Status is answered at once, from the form's own state.
                const bool found = form_.session().found();
                return answer(socket, script::line({"status", found ? "found" : "notfound",
                                                    utf8(form_.scriptStatus())}));
            }
            // A send is answered later, when the form calls back with its verdict; the QPointer
            // turns null if the socket was deleted in the meantime.
            form_.sendFromScript(
                fromUtf8(read.request->number), fromUtf8(read.request->text),
                [this, socket = QPointer<QLocalSocket>(socket)](FormPcSms1::ScriptVerdict verdict,
                                                                const Text& words) {
                    // A script that went away meanwhile is told nothing.
                    if (socket) answer(socket, script::line({verdictWord(verdict), utf8(words)}));
                });
        });
    }
}

void ScriptServer::answer(QLocalSocket* socket, const std::string& line) {
    socket->write(line.data(), static_cast<qint64>(line.size()));
    socket->disconnectFromServer();  // once what was written has gone
}

void ScriptServer::refuse(QLocalSocket* socket, const std::string& why) {
    // The reason goes both to the window's log and, after "refused: ", into the answer's second
    // field.
    form_.noteFromScripts(u"A connection to pcsms --send refused: " + fromUtf8(why) + u".");
    answer(socket, script::line({"refused", "refused: " + why}));
}
