// A pseudo-terminal for the serial port tests: the slave is the "device" the port
// opens; the test plays the board on the master side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <QCoreApplication>
#include <QEventLoop>

#include "support/temp_folder.h"

class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave_ = ::ptsname(master_);
        termios raw{};
        ::tcgetattr(master_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(master_, TCSANOW, &raw);
    }
    ~Pty() { closeMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::filesystem::path& slave() const { return slave_; }
    int master() const { return master_; }

    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    // Writes all bytes from the board's side.
    void write(const std::string& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else
                pollFor(POLLOUT);
        }
    }

    // Reads what the port wrote until count bytes came or the time is up, running Qt's
    // events meanwhile (QSerialPort writes as its loop runs).
    std::string read(std::size_t count,
                     std::chrono::milliseconds patience = std::chrono::seconds(2)) const {
        std::string got;
        const auto giveUp = std::chrono::steady_clock::now() + patience;
        while (got.size() < count && std::chrono::steady_clock::now() < giveUp) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            char buffer[512];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, static_cast<std::size_t>(n));
            else
                pollFor(POLLIN, 5);
        }
        return got;
    }

private:
    void pollFor(short events, int ms = 50) const {
        pollfd p{master_, events, 0};
        ::poll(&p, 1, ms);
    }

    int master_ = -1;
    std::filesystem::path slave_;
};
