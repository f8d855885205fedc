// serial-guard [--also PATH]... COMMAND [ARG...]
//
// Runs a test where the machine's serial ports cannot be reached, and fails it when
// anything it started tried: every test talks to a pseudo-terminal it owns or to nothing.
// The command runs in a mount namespace of its own in which each /dev/ttyS*, /dev/ttyUSB*
// and /dev/ttyACM* (and each --also PATH, for the guard's own test) is covered by an empty
// file of the guard's; an open of one of those files is seen through inotify. The real
// device is never opened, and nothing outside the namespace sees a thing.
//
// Exit status: the command's (128 + the signal that ended it), or 1 when a port was
// opened (each one named on stderr), or 2 when the guard could not be set up.
//
// As root the namespace is made directly; another user gets it inside a user namespace
// that maps them to root for the mounts and then back to themselves, so that the test
// runs as the user it was started as.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void giveUp(const std::string& what) {
    std::fprintf(stderr, "serial-guard: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(2);
}

// The machine's serial ports: the device nodes the program's fixed table of ports leads to.
std::vector<fs::path> serialPorts() {
    std::vector<fs::path> ports;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        const bool serialName = name.starts_with("ttyS") || name.starts_with("ttyUSB") ||
                                name.starts_with("ttyACM");
        if (serialName && entry.is_character_file(ec)) ports.push_back(entry.path());
    }
    return ports;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.close();
    if (!out) giveUp("cannot write " + path);
}

// This process as `inside` in a new user namespace, where the one id it has is mapped.
void mapUser(unsigned uid, unsigned gid, unsigned inside) {
    if (::unshare(CLONE_NEWUSER) != 0) giveUp("no user namespace");
    writeFile("/proc/self/setgroups", "deny");
    writeFile("/proc/self/uid_map", std::to_string(inside) + " " + std::to_string(uid) + " 1");
    writeFile("/proc/self/gid_map", std::to_string(inside) + " " + std::to_string(gid) + " 1");
}

pid_t child = 0;

void forward(int sig) {
    if (child > 0) ::kill(child, sig);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> covered = serialPorts();
    int first = 1;
    while (first + 1 < argc && std::strcmp(argv[first], "--also") == 0) {
        covered.emplace_back(argv[first + 1]);
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: serial-guard [--also PATH]... COMMAND [ARG...]\n");
        return 2;
    }

    const unsigned uid = ::geteuid(), gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) giveUp("no mount namespace");
    } else {
        mapUser(uid, gid, 0);
        if (::unshare(CLONE_NEWNS) != 0) giveUp("no mount namespace");
    }
    // Nothing mounted here reaches the rest of the machine.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        giveUp("cannot make the mounts private");

    char folderName[] = "/tmp/serial-guard.XXXXXX";
    if (!::mkdtemp(folderName)) giveUp("no scratch folder");
    const fs::path folder = folderName;
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0) giveUp("no inotify");
    std::map<int, fs::path> watched;  // watch descriptor: the port it covers
    for (std::size_t i = 0; i < covered.size(); ++i) {
        const fs::path standIn = folder / std::to_string(i);
        const int fd = ::open(standIn.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0) giveUp("cannot make " + standIn.string());
        ::close(fd);
        if (::mount(standIn.c_str(), covered[i].c_str(), nullptr, MS_BIND, nullptr) != 0)
            giveUp("cannot cover " + covered[i].string());
        const int wd = ::inotify_add_watch(watch, standIn.c_str(), IN_OPEN);
        if (wd < 0) giveUp("cannot watch " + standIn.string());
        watched[wd] = covered[i];
    }
    if (uid != 0) mapUser(0, 0, uid);  // back to the user the test was started as

    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) std::signal(sig, forward);
    child = ::fork();
    if (child < 0) giveUp("cannot fork");
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) std::signal(sig, SIG_DFL);
        ::execvp(argv[first], argv + first);
        giveUp(std::string("cannot run ") + argv[first]);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    std::map<fs::path, int> opened;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_OPEN) ++opened[watched[event->wd]];
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);  // the covers stay mounted until the namespace ends with us

    for (const auto& [port, times] : opened)
        std::fprintf(stderr,
                     "serial-guard: FAIL: %s, a serial port of the machine, was opened %d "
                     "time(s): a test talks to a pseudo-terminal it owns or to nothing\n",
                     port.c_str(), times);
    if (!opened.empty()) return 1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
