// Nothing the user had is lost by a save: a file the program could not use is kept, a
// link stays a link, a FIFO under the file's name holds nothing up, and labels that
// cannot be edited never hold a save back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "support/file_rights.h"
#include "support/rig.h"
#include "support/settings_texts.h"

namespace fs = std::filesystem;

namespace {

void saveFromPanel(Rig& rig, const char* box, const Text& value) {
    rig["cmdSet"].press();
    rig[box].takeUserText(value);
    rig["cmdExit"].press();
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct stat statOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Files whose name starts with the settings file's: what a save may leave behind.
std::vector<std::string> leftBeside(const fs::path& ini) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ini.parent_path()))
        if (entry.path().filename().string().starts_with(ini.filename().string()))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SaveSettings, AFileTheLoadCouldNotUseIsKeptAsBak) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool unreadable = false;  // read and saved while file modes hold, also for root
    };
    const std::string garbage("\x00\xff\x13garbage", 10);
    const Case cases[] = {
        {"binary garbage", [&](const fs::path& ini) { std::ofstream(ini) << garbage; }},
        {"a port number the port refuses",
         [](const fs::path& ini) { std::ofstream(ini) << settingsFileForPort(0); }},
        {"only its first line",
         [](const fs::path& ini) { std::ofstream(ini) << "5,\"19200\",\"pw\",9,\"READY\"\r\n"; }},
        {"mode 000",
         [](const fs::path& ini) {
             std::ofstream(ini) << settingsFileForPort(7);
             fs::permissions(ini, fs::perms::none);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const fs::path bak = rig.ini().string() + ".bak";
        std::ofstream(bak) << "an older backup";
        c.make(rig.ini());
        const struct stat before = statOf(rig.ini());
        {
            std::optional<PermissionsHold> hold;
            if (c.unreadable) hold.emplace();
            rig.start();
            EXPECT_EQ(rig.settingsShown(), AppSettings::defaults());
            saveFromPanel(rig, "txtSet1(1)", u"3");
        }
        EXPECT_TRUE(rig.dialogs.shown.empty());
        EXPECT_FALSE(rig.frmSetShown());
        EXPECT_EQ(rig.readIni(), settingsFileForPort(3));
        // The old file under the .bak name: the very file, with its mode.
        const struct stat kept = statOf(bak);
        EXPECT_EQ(kept.st_ino, before.st_ino);
        EXPECT_EQ(kept.st_mode, before.st_mode);
        // The new file keeps the old one's mode, and its owner may read and write it.
        EXPECT_EQ(statOf(rig.ini()).st_mode & 0777, (before.st_mode & 0777) | 0600);
        EXPECT_EQ(leftBeside(rig.ini()), (std::vector<std::string>{"pcsms.ini", "pcsms.ini.bak"}));
    }
    // A file that loaded, and no file at all, leave no .bak.
    for (const bool withFile : {true, false}) {
        Rig rig;
        if (withFile) rig.writeIni(settingsFileForPort(5));
        rig.start();
        saveFromPanel(rig, "txtSet1(1)", u"3");
        saveFromPanel(rig, "txtSet1(1)", u"4");
        EXPECT_EQ(rig.readIni(), settingsFileForPort(4));
        EXPECT_EQ(leftBeside(rig.ini()), std::vector<std::string>{"pcsms.ini"});
    }
}

TEST(SaveSettings, ALinkedFileIsWrittenThroughItsLink) {
    enum class Link { Relative, Absolute, ToALink };
    struct Case {
        const char* name;
        Link link;
        bool exists;          // the file the link leads to is there before the save
        bool readOnlyFolder;  // its folder can take no temporary file
    };
    const Case cases[] = {
        {"a relative link", Link::Relative, true, false},
        {"an absolute link", Link::Absolute, true, false},
        {"a link to a link", Link::ToALink, true, false},
        {"a link to no file yet", Link::Relative, false, false},
        {"a link into a read-only folder", Link::Relative, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        TempFolder boardsOwner;
        const fs::path& boards = boardsOwner.path();
        const fs::path target = boards / "a.ini";
        fs::path linkText = fs::relative(target, rig.folder);
        if (c.link == Link::Absolute) linkText = target;
        if (c.link == Link::ToALink) {
            fs::create_symlink("a.ini", boards / "b.ini");
            linkText = fs::relative(boards / "b.ini", rig.folder);
        }
        fs::create_symlink(linkText, rig.ini());
        struct stat before {};
        if (c.exists) {
            std::ofstream(target) << settingsFileForPort(7);
            fs::permissions(target, fs::perms(0640));
            // Another owner, where the test may give one (as root); in the read-only
            // folder the file must stay writable for the test's own user.
            if (::geteuid() == 0 && !c.readOnlyFolder) {
                ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
            }
            before = statOf(target);
        }
        std::optional<PermissionsHold> hold;
        if (c.readOnlyFolder) {
            fs::permissions(boards, fs::perms(0555));
            hold.emplace();  // root would write there anyway
        }
        rig.start();
        EXPECT_EQ(rig.settingsShown().ComPort, c.exists ? 7 : 1);
        saveFromPanel(rig, "txtSet1(1)", u"3");
        hold.reset();
        fs::permissions(boards, fs::perms(0700));

        EXPECT_TRUE(rig.dialogs.shown.empty());
        EXPECT_FALSE(rig.frmSetShown());
        ASSERT_TRUE(fs::is_symlink(rig.ini()));
        EXPECT_EQ(fs::read_symlink(rig.ini()), linkText);
        EXPECT_EQ(readFile(target), settingsFileForPort(3));
        EXPECT_EQ(rig.settingsShown().ComPort, 3);  // read back through the link
        const struct stat after = statOf(target);
        if (c.exists) {
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            if (c.readOnlyFolder) {
                EXPECT_EQ(after.st_ino, before.st_ino);  // written in place
            }
        } else {
            EXPECT_EQ(after.st_mode & 0777, 0600u);
        }
        // No temporary file is left in either folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(boards), {}),
                  c.link == Link::ToALink ? 2 : 1);
        EXPECT_EQ(std::distance(fs::directory_iterator(rig.folder), {}), 1);
    }
}

TEST(LoadSettings, AFifoUnderTheFilesNameHoldsNothingUp) {
    Rig rig;
    ASSERT_EQ(::mkfifo(rig.ini().c_str(), 0600), 0);
    // Should the start block in opening the FIFO, a writer that opens it after a long
    // wait sets it free, and the test fails instead of hanging.
    std::mutex m;
    std::condition_variable cv;
    bool started = false;
    std::atomic<bool> freed{false};
    std::thread rescue([&] {
        std::unique_lock lock(m);
        if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return started; })) return;
        freed = true;
        const int fd = ::open(rig.ini().c_str(), O_WRONLY);
        if (fd >= 0) ::close(fd);
    });
    rig.start();
    {
        std::lock_guard lock(m);
        started = true;
    }
    cv.notify_one();
    rescue.join();
    EXPECT_FALSE(freed) << "the start waited for a writer to the FIFO";
    EXPECT_EQ(rig.settingsShown(), AppSettings::defaults());
    EXPECT_EQ(rig["frmOutName(1)"].text(), u"User name for Out1");  // as for a broken file
    EXPECT_EQ(rig.status(), u"Status:");
    EXPECT_TRUE(rig.knocks());
    // A save keeps the FIFO as the .bak and writes a file in its place.
    saveFromPanel(rig, "txtSet1(1)", u"3");
    EXPECT_TRUE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.readIni(), settingsFileForPort(3));
    EXPECT_TRUE(fs::is_fifo(rig.ini().string() + ".bak"));
}

TEST(SaveSettings, LabelsTheFileCannotCarryAreWrittenAsCloseAsItAllows) {
    struct Case {
        Text held;   // the label as the window holds it
        Text saved;  // as it is written and read back
    };
    const Case cases[] = {
        {u"Pump \"A\"", u"Pump 'A'"},
        {u"Kotao\r\n2", u"Kotao 2"},
        {u"a\nb\rc", u"a b c"},
        {u"\x010C"
         u"a\x010D"
         u"ak \x0110ur\x0111"
         u"evo",
         u"Cacak Durdevo"},
        {u"\x0141\x00F3"
         u"d\x017A",
         u"L\x00F3"
         u"dz"},  // Łódź: ó is Latin-1 and stays
        {u"\x0152uvre", u"OEuvre"},
        {u"\x201CPump\x201D 1\x2013"
         u"2\x2026",
         u"'Pump' 1-2..."},
        {u"\x20AC 5", u"? 5"},
        {u"\xD83D\xDE00!", u"?!"},                   // one character beyond 16 bits
        {u"caf\x00E9 \x00FF", u"caf\x00E9 \x00FF"},  // Latin-1 is stored as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.held));
        Rig rig;
        rig.start();
        rig["txtOutName(3)"].setText(c.held);
        saveFromPanel(rig, "txtSet1(1)", u"2");
        EXPECT_TRUE(rig.dialogs.shown.empty());
        EXPECT_FALSE(rig.frmSetShown());
        EXPECT_EQ(rig.settingsShown().ComPort, 2);
        EXPECT_EQ(rig["txtOutName(3)"].text(), c.saved);
        EXPECT_EQ(rig["cmdOut(3)"].text(), c.saved);
        Rig next;
        next.writeIni(rig.readIni());
        next.start();
        EXPECT_EQ(next["txtOutName(3)"].text(), c.saved);
    }
    // A label hand-written into the file without quotes may hold a double quote.
    Rig rig;
    rig.writeIni(
        "1,\"9600\",\"-\",0,\"OK\"\r\nPump \"A\",\"b\",\"c\",\"d\"\r\n"
        "\"e\",\"f\",\"g\",\"h\"\r\n");
    rig.start();
    ASSERT_EQ(rig["txtOutName(1)"].text(), u"Pump \"A\"");
    saveFromPanel(rig, "txtSet1(1)", u"2");
    EXPECT_TRUE(rig.dialogs.shown.empty());
    EXPECT_FALSE(rig.frmSetShown());
    EXPECT_EQ(rig.readIni(),
              "2,\"9600\",\"-\",0,\"OK\"\r\n\"Pump 'A'\",\"b\",\"c\",\"d\"\r\n"
              "\"e\",\"f\",\"g\",\"h\"\r\n");
}

}  // namespace
