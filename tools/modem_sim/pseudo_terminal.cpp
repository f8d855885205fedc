/*
 * Creates the pseudo-terminal pair that stands in for the modem's serial line: the master is
 * grabbed, unlocked and made non-blocking, and the slave is opened and kept open in raw mode. The
 * destructor closes both descriptors. restore_raw and discard_unread act on the slave after a
 * client has used it.
 */
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace modem_sim {

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void make_raw(int fd, const char* what) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) fail(what);
    cfmakeraw(&tio);
    // A read returns as soon as one byte has arrived, with no timer.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) fail(what);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) fail("posix_openpt");
    try {
        if (grantpt(master_) != 0) fail("grantpt");
        if (unlockpt(master_) != 0) fail("unlockpt");
        char name[128];
        // ptsname_r returns its error number instead of setting errno, so it is copied over before
        // fail reads errno.
        if (int err = ptsname_r(master_, name, sizeof name); err != 0) {
            errno = err;
            fail("ptsname_r");
        }
        slave_path_ = name;
        slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) fail(name);
        make_raw(slave_, "raw mode for the slave");
        const int flags = fcntl(master_, F_GETFL);
        if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) fail("O_NONBLOCK");
    } catch (...) {
        if (slave_ >= 0) close(slave_);
        close(master_);
        throw;
    }
}

PseudoTerminal::~PseudoTerminal() {
    close(slave_);
    close(master_);
}

void PseudoTerminal::restore_raw() {
    make_raw(slave_, "raw mode for the slave");
    ioctl(slave_, TIOCNXCL);  // a client that died holding exclusive use must not lock others out
}

void PseudoTerminal::discard_unread() {
    // Only input on the slave side is flushed, which is the modem's output that no client has
    // read.
    tcflush(slave_, TCIFLUSH);
}

}  // namespace modem_sim
