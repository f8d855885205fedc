#include "qt_serial_port.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <QByteArray>
#include <QFile>
#include <QMetaObject>

#include "units/port_mapping.h"

namespace fs = std::filesystem;

namespace {

// Below this the taken front of the receive buffer is not worth moving.
constexpr std::size_t compactAfter = 64 * 1024;
// How long closing waits for the device to take more of the pending output.
constexpr int drainWaitMs = 200;

QSerialPort::Parity qtParity(char parity) {
    switch (parity) {
        case 'E':
            return QSerialPort::EvenParity;
        case 'O':
            return QSerialPort::OddParity;
        case 'M':
            return QSerialPort::MarkParity;
        case 'S':
            return QSerialPort::SpaceParity;
        default:
            return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits qtStopBits(int stopBits) {
    switch (stopBits) {
        case 2:
            return QSerialPort::TwoStop;
        case 15:
            return QSerialPort::OneAndHalfStop;
        default:
            return QSerialPort::OneStop;
    }
}

// QSerialPort answers PermissionError both when it may not open the device and when
// another program holds it (its lock file, or TIOCEXCL). Opening the device directly
// tells the two apart: plain permission trouble fails with EACCES or EPERM; a device
// held through a lock opens, one held exclusively fails with EBUSY.
int permissionFailure(const fs::path& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return comm_error::portAlreadyOpen;
    }
    switch (errno) {
        case EACCES:
        case EPERM:
            return comm_error::permissionDenied;
        case EBUSY:
            return comm_error::portAlreadyOpen;
        default:
            return comm_error::ioError;
    }
}

}  // namespace

QtSerialPort::QtSerialPort(fs::path exeFolder) : exeFolder_(std::move(exeFolder)) {
    QObject::connect(&device_, &QSerialPort::readyRead, &device_, [this] { takeArrivedBytes(); });
    QObject::connect(&device_, &QSerialPort::errorOccurred, &device_,
                     [this](QSerialPort::SerialPortError error) { onDeviceError(error); });
}

QtSerialPort::~QtSerialPort() {
    QObject::disconnect(&device_, nullptr, nullptr, nullptr);
    close();
}

void QtSerialPort::setCommPort(std::int16_t number) {
    if (number < 1) throw CommError(comm_error::invalidPort);
    if (number != commPort_) lastOpenFailure_ = 0;
    commPort_ = number;
    throughEntry_ = false;
}

void QtSerialPort::setSettings(const Text& settings) {
    settings_ = parsePortSettings(settings);
    if (device_.isOpen()) applySettings();
}

void QtSerialPort::setHandshaking(int mode) {
    switch (mode) {
        case 0:
            flowControl_ = QSerialPort::NoFlowControl;
            break;
        case 1:  // XOn/XOff
            flowControl_ = QSerialPort::SoftwareControl;
            break;
        case 2:  // RTS/CTS
        case 3:  // both: the line cannot do both at once, RTS/CTS is the safer half
            flowControl_ = QSerialPort::HardwareControl;
            break;
        default:
            throw CommError(comm_error::invalidValue);
    }
    if (device_.isOpen()) applySettings();
}

void QtSerialPort::setPortOpen(bool open) {
    if (open) {
        try {
            this->open();
        } catch (const CommError& e) {
            // Tried again on every tick while the device is away: the trace tells each
            // change, not each try.
            if (trace_ && e.number() != lastOpenFailure_)
                trace_->event("port com" + std::to_string(commPort_) +
                              " failed: " + std::to_string(e.number()));
            lastOpenFailure_ = e.number();
            throw;
        }
        lastOpenFailure_ = 0;
        return;
    }
    close();
    received_.clear();
    readAt_ = 0;
}

void QtSerialPort::close() {
    if (!device_.isOpen()) return;
    // QSerialPort writes as the event loop runs and would drop what it still holds:
    // hand it to the device first, unless the device stops taking it.
    while (device_.bytesToWrite() > 0 && device_.waitForBytesWritten(drainWaitMs)) {
    }
    if (device_.isOpen()) device_.close();
    if (trace_) trace_->event("port closed");
}

void QtSerialPort::open() {
    if (device_.isOpen()) throw CommError(comm_error::portAlreadyOpen);
    const fs::path path = comPortDevice(commPort_, exeFolder_);
    const fs::path entry = exeFolder_ / ("com" + std::to_string(commPort_));
    // A port last opened through its com<n> entry stays that device: when the entry has
    // gone with the device (unplugged), the fixed table's device of that number would be
    // another one, the machine's own serial port as a rule. The next setCommPort (the
    // settings saved) lets the table in again.
    if (throughEntry_ && path != entry) throw CommError(comm_error::invalidPort);
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) throw CommError(comm_error::invalidPort);
    // Open the device by its own name, so that its lock file is the one other
    // programs use for it, whichever com<n> link led to it.
    fs::path device = fs::canonical(path, ec);
    if (ec) device = path;

    device_.setPortName(QFile::decodeName(device.c_str()));
    if (!device_.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = device_.error();
        device_.clearError();
        switch (error) {
            case QSerialPort::DeviceNotFoundError:
                throw CommError(comm_error::invalidPort);
            case QSerialPort::PermissionError:
                throw CommError(permissionFailure(device));
            default:
                throw CommError(comm_error::ioError);
        }
    }
    received_.clear();
    readAt_ = 0;
    try {
        applySettings();
        if (dtr_) setLine(*dtr_, &QSerialPort::setDataTerminalReady);
        if (rts_) setLine(*rts_, &QSerialPort::setRequestToSend);
    } catch (...) {
        device_.close();
        throw;
    }
    throughEntry_ = path == entry;
    if (trace_) traceOpened(device);
}

void QtSerialPort::traceOpened(const fs::path& device) {
    const std::string parity(1, settings_.parity);
    const std::string stopBits =
        settings_.stopBits == 15 ? "1.5" : std::to_string(settings_.stopBits);
    trace_->event("port com" + std::to_string(commPort_) + " opened: " + device.string() + " (" +
                  std::to_string(settings_.baud) + "," + parity + "," +
                  std::to_string(settings_.dataBits) + "," + stopBits + ")");
}

void QtSerialPort::applySettings() {
    const bool applied =
        device_.setBaudRate(settings_.baud) &&
        device_.setDataBits(static_cast<QSerialPort::DataBits>(settings_.dataBits)) &&
        device_.setParity(qtParity(settings_.parity)) &&
        device_.setStopBits(qtStopBits(settings_.stopBits)) && device_.setFlowControl(flowControl_);
    if (!applied) {
        device_.clearError();
        throw CommError(comm_error::cannotConfigure);
    }
}

void QtSerialPort::setDTREnable(bool on) {
    dtr_ = on;
    if (device_.isOpen()) setLine(on, &QSerialPort::setDataTerminalReady);
}

void QtSerialPort::setRTSEnable(bool on) {
    rts_ = on;
    if (device_.isOpen()) setLine(on, &QSerialPort::setRequestToSend);
}

void QtSerialPort::setLine(bool on, bool (QSerialPort::*set)(bool)) {
    lastError_ = QSerialPort::NoError;
    if ((device_.*set)(on)) return;
    // A pseudo-terminal has no modem lines and answers ENOTTY: nothing to set there.
    if (lastError_ == QSerialPort::NoError || lastError_ == QSerialPort::UnsupportedOperationError)
        return;
    device_.clearError();
    throw CommError(comm_error::ioError);
}

void QtSerialPort::takeInput(std::size_t count) {
    readAt_ += std::min(count, received_.size() - readAt_);
    if (readAt_ == received_.size()) {
        received_.clear();
        readAt_ = 0;
    }
}

void QtSerialPort::Output(const Text& text) {
    if (!device_.isOpen()) {
        if (trace_) trace_->event("write failed: " + std::to_string(comm_error::portNotOpen));
        throw CommError(comm_error::portNotOpen);
    }
    const std::string bytes = toLineBytes(text);
    if (bytes.empty()) return;
    // QSerialPort keeps what the line cannot take yet and writes it as the loop runs.
    const qint64 written = device_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (written != static_cast<qint64>(bytes.size())) {
        device_.clearError();
        if (trace_) trace_->event("write failed: " + std::to_string(comm_error::ioError));
        throw CommError(comm_error::ioError);
    }
    if (trace_) trace_->wrote(bytes);
}

int QtSerialPort::OutBufferCount() const {
    return device_.isOpen() ? static_cast<int>(device_.bytesToWrite()) : 0;
}

void QtSerialPort::setOutBufferCount(int count) {
    if (count != 0) throw CommError(comm_error::invalidValue);
    // Drops what QSerialPort still holds and what the driver has not sent yet.
    if (device_.isOpen()) device_.clear(QSerialPort::Output);
}

void QtSerialPort::compact() {
    if (readAt_ >= compactAfter && readAt_ * 2 >= received_.size()) {
        received_.erase(0, readAt_);
        readAt_ = 0;
    }
}

void QtSerialPort::takeArrivedBytes() {
    const qint64 available = device_.bytesAvailable();
    if (available <= 0) return;
    compact();
    // Straight from the device's buffer into ours, with no copy in between.
    const std::size_t had = received_.size();
    received_.resize(had + static_cast<std::size_t>(available));
    const qint64 got = device_.read(received_.data() + had, available);
    received_.resize(had + static_cast<std::size_t>(std::max<qint64>(got, 0)));
    if (received_.size() == had) return;
    if (trace_) trace_->read({received_.data() + had, received_.size() - had});
    // Raised once for all that arrives before it runs: a queued call, after readyRead
    // has returned.
    if (receivePosted_) return;
    receivePosted_ = true;
    QMetaObject::invokeMethod(
        &device_, [this] { raiseReceive(); }, Qt::QueuedConnection);
}

void QtSerialPort::raiseReceive() {
    receivePosted_ = false;
    const int waiting = InBufferCount();
    if (waiting == 0 || rThreshold_ <= 0 || waiting < rThreshold_) return;
    commEvent_ = comEvReceive;
    if (OnComm) OnComm();
}

void QtSerialPort::raiseDeviceLost() {
    if (device_.isOpen()) return;  // opened again meanwhile: the loss is old news
    commEvent_ = comEvDeviceLost;
    if (OnComm) OnComm();
}

void QtSerialPort::onDeviceError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError) return;
    lastError_ = error;
    switch (error) {
        case QSerialPort::UnsupportedOperationError:
            device_.clearError();
            break;
        case QSerialPort::ReadError:
        case QSerialPort::ResourceError:
            // The device went away (unplugged, or the far end of a pseudo-terminal
            // closed). QSerialPort keeps polling it and reports the error again and
            // again until it is closed: close it now. Bytes already received stay
            // for the handler; the next write fails as on a closed port. The handler
            // hears of the loss from a queued call, after the bytes, as it hears of them.
            if (!device_.isOpen()) break;
            if (trace_) trace_->event("device lost: " + device_.errorString().toStdString());
            device_.close();
            QMetaObject::invokeMethod(
                &device_, [this] { raiseDeviceLost(); }, Qt::QueuedConnection);
            break;
        default:
            break;
    }
}

void QtSerialPort::traceNote(const Text& note) {
    if (trace_) trace_->event(utf8(note));
}
