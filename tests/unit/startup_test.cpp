// Start-up, the settings file as the window reads and writes it, restart and closing.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <optional>

#include "support/file_rights.h"
#include "support/rig.h"
#include "support/settings_texts.h"

namespace {

const std::string& defaultFile = defaultSettingsFile;

void expectDefaultsShown(const Rig& rig) {
    EXPECT_EQ(rig.settingsShown(), AppSettings::defaults());
    const char16_t* boxes[] = {u"1", u"9600", u"-", u"0", u"OK"};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(rig.window("txtSet1", i).text(), boxes[i - 1]);
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(rig.window("cmdOut", n).text(), u"Out" + decimal(n));
        EXPECT_EQ(rig.window("txtOutName", n).text(), u"Out" + decimal(n));
        EXPECT_EQ(rig.window("frmOutName", n).text(), u"User name for Out" + decimal(n));
    }
    EXPECT_EQ(rig.port.CommPort(), 1);
    EXPECT_EQ(rig.port.settings, (PortSettings{9600, 'N', 8, 1}));
}

// Types values into the settings panel and presses SAVE-CLOSE.
void saveFromPanel(Rig& rig, std::initializer_list<std::pair<const char*, Text>> boxes) {
    rig["cmdSet"].press();
    for (const auto& [name, text] : boxes) rig[name].takeUserText(text);
    rig["cmdExit"].press();
}

TEST(Load, CaptionStatusAndSearchStart) {
    Rig rig;
    rig.start();
    EXPECT_EQ(rig.window.caption(), u"Kestrova:pcsms");
    EXPECT_EQ(rig.status(), u"Status:");
    EXPECT_EQ(rig.statusColour(), colours::lightYellow);
    EXPECT_FALSE(rig.form->session().found());
    rig.loop.runFor(1999ms);
    EXPECT_EQ(rig.status(), u"Status:");  // the first INIT comes 2000 ms after start
    EXPECT_TRUE(rig.port.writes.empty());
}

TEST(Load, ACopyUnderAnotherNameUsesItsOwnNameAndFile) {
    Rig rig("demo");
    rig.writeIni("7" + defaultFile.substr(1));
    rig.start();
    EXPECT_EQ(rig.window.caption(), u"Kestrova:demo");
    EXPECT_EQ(rig.port.CommPort(), 7);
}

TEST(Load, TwoCopiesInOneFolderKeepTwoFiles) {
    Rig first("board1");
    first.start();
    saveFromPanel(first, {{"txtSet1(1)", u"3"}});
    Rig second("board2", first.folderOwner);  // the same folder, another name
    second.start();
    saveFromPanel(second, {{"txtSet1(1)", u"4"}});
    EXPECT_EQ(first.readIni()[0], '3');
    EXPECT_EQ(second.readIni()[0], '4');
}

TEST(LoadSettings, NoFileMeansDefaultsAndNoFileIsCreated) {
    Rig rig;
    rig.start();
    expectDefaultsShown(rig);
    EXPECT_FALSE(std::filesystem::exists(rig.ini()));
}

TEST(LoadSettings, AnyFailureDropsEveryValueRead) {
    const std::string names = "\"a\",\"b\",\"c\",\"d\"\r\n\"e\",\"f\",\"g\",\"h\"\r\n";
    const std::string cases[] = {
        "5,\"19200\",\"pw\",9,\"READY\"\r\n",                  // only the first line
        "5,\"19200\",\"pw\",x,\"READY\"\r\n" + names,          // a bad number
        "5,\"19200\",\"pw\",70000,\"READY\"\r\n" + names,      // outside 16 bits
        "0,\"19200\",\"pw\",9,\"READY\"\r\n" + names,          // a port number the port refuses
        "5,\"fast\",\"pw\",9,\"READY\"\r\n" + names,           // a baud text the port refuses
        "5,\"19200,E\",\"pw\",9,\"READY\"\r\n" + names,        // settings text with a field too many
        std::string("\x00\xff\x13garbage", 10),                // binary garbage
    };
    for (const std::string& file : cases) {
        SCOPED_TRACE(file);
        Rig rig;
        rig.writeIni(file);
        rig.start();
        expectDefaultsShown(rig);
        EXPECT_EQ(rig.readIni(), file);  // the file is not touched
    }
}

TEST(LoadSettings, AGoodFileIsAppliedAndFramesKeepTheirCaptions) {
    Rig rig;
    rig.writeIni("5,\"19200\",\"pw\",9,\"READY\"\r\n\"a\",\"b\",\"c\",\"d\"\r\n\"e\",\"f\",\"g\",\"h\"\r\n");
    rig.start();
    EXPECT_EQ(rig["txtSet1(1)"].text(), u"5");
    EXPECT_EQ(rig["txtSet1(2)"].text(), u"19200");
    EXPECT_EQ(rig["txtSet1(3)"].text(), u"pw");
    EXPECT_EQ(rig["txtSet1(4)"].text(), u"9");
    EXPECT_EQ(rig["txtSet1(5)"].text(), u"READY");
    EXPECT_EQ(rig["cmdOut(8)"].text(), u"h");
    EXPECT_EQ(rig["txtOutName(1)"].text(), u"a");
    EXPECT_EQ(rig["frmOutName(1)"].text(), u"Out1:");
    EXPECT_EQ(rig.port.CommPort(), 5);
    EXPECT_EQ(rig.port.settings.baud, 19200);
}

TEST(SaveSettings, DefaultsWriteTheDefaultFileByteForByte) {
    Rig rig;
    rig.start();
    saveFromPanel(rig, {});
    EXPECT_EQ(rig.readIni(), defaultFile);
    struct stat st {};
    ASSERT_EQ(::stat(rig.ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds the device password
    // Frames set by the failure path keep their captions after a save.
    EXPECT_EQ(rig["frmOutName(2)"].text(), u"User name for Out2");
}

TEST(SaveSettings, RoundTripOfOtherValues) {
    Rig rig;
    rig.start();
    saveFromPanel(rig, {{"txtSet1(1)", u"3"}});
    EXPECT_EQ(rig.readIni(), "3" + defaultFile.substr(1));
    saveFromPanel(rig, {{"txtSet1(1)", u"12"},
                        {"txtSet1(2)", u"115200"},
                        {"txtSet1(3)", u"s3cr,et "},
                        {"txtSet1(4)", u"-250"},
                        {"txtSet1(5)", u"BOARD 2"}});
    // A fresh start reads back every value, the port gets the new number and rate.
    Rig next;
    next.writeIni(rig.readIni());
    next.start();
    const char16_t* boxes[] = {u"12", u"115200", u"s3cr,et ", u"-250", u"BOARD 2"};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(next.window("txtSet1", i).text(), boxes[i - 1]);
    EXPECT_EQ(next.port.CommPort(), 12);
    EXPECT_EQ(next.port.settings.baud, 115200);
    // The reload after the save already brought them to the port.
    EXPECT_EQ(rig.port.CommPort(), 12);
}

TEST(SaveSettings, EachValueIsRefusedByNameOrLoadsBackAsSaved) {
    // A file with a password and labels of its own, which a save that the load then
    // threw away would lose.
    const std::string own =
        "5,\"19200\",\"pw\",9,\"READY\"\r\n\"a\",\"b\",\"c\",\"d\"\r\n\"e\",\"f\",\"g\",\"h\"\r\n";
    struct Case {
        const char* box;
        Text value;
        const char16_t* refusedAs;  // the field the message names; nullptr: saved
    };
    const Case cases[] = {
        // The port takes numbers from 1 only; the file holds 16 bits.
        {"txtSet1(1)", u"0", u"COM"},
        {"txtSet1(1)", u"-3", u"COM"},
        {"txtSet1(1)", u"-32768", u"COM"},
        {"txtSet1(1)", u"40000", u"COM"},
        {"txtSet1(1)", u"abc", u"COM"},
        {"txtSet1(1)", u"", u"COM"},
        {"txtSet1(1)", u"1", nullptr},
        {"txtSet1(1)", u"32767", nullptr},
        // A baud rate is a whole number the port can use, and nothing around it.
        {"txtSet1(2)", u"96OO", u"Baud"},
        {"txtSet1(2)", u"abc", u"Baud"},
        {"txtSet1(2)", u"0", u"Baud"},
        {"txtSet1(2)", u"-9600", u"Baud"},
        {"txtSet1(2)", u"", u"Baud"},
        {"txtSet1(2)", u" 9600", u"Baud"},
        {"txtSet1(2)", u"9600,E", u"Baud"},
        {"txtSet1(2)", u"4000001", u"Baud"},
        {"txtSet1(2)", u"96\"00", u"Baud"},
        {"txtSet1(2)", u"1", nullptr},
        {"txtSet1(2)", u"4000000", nullptr},
        // Texts the file cannot store.
        {"txtSet1(3)", u"\x20AC", u"DevPas"},
        {"txtSet1(3)", u"", nullptr},
        {"txtSet1(3)", u" s3cr,et ", nullptr},
        {"txtSet1(4)", u"1.5", u"STime"},
        {"txtSet1(4)", u"-32768", nullptr},
        // An empty answer line can never match: empty lines are skipped.
        {"txtSet1(5)", u"", u"ucAppName"},
        {"txtSet1(5)", u"O\r\nK", u"ucAppName"},
        {"txtSet1(5)", u" ", nullptr},
        {"txtSet1(5)", u"BOARD 2", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box + (" \"" + show(c.value) + "\""));
        Rig rig;
        rig.writeIni(own);
        rig.start();
        rig.loop.runFor(2100ms);  // the search is under way
        rig["cmdSet"].press();
        rig[c.box].takeUserText(c.value);
        rig["cmdExit"].press();
        if (c.refusedAs) {
            ASSERT_EQ(rig.dialogs.shown.size(), 1u);
            EXPECT_EQ(rig.dialogs.shown[0].title, u"Settings not saved");
            EXPECT_TRUE(rig.dialogs.shown[0].text.starts_with(Text(c.refusedAs) + u": "))
                << show(rig.dialogs.shown[0].text);
            EXPECT_TRUE(rig.frmSetShown());
            EXPECT_EQ(rig.readIni(), own);
            EXPECT_NE(rig.status(), u"Status:");  // the search was not restarted
            continue;
        }
        EXPECT_TRUE(rig.dialogs.shown.empty());
        EXPECT_FALSE(rig.frmSetShown());
        EXPECT_EQ(rig[c.box].text(), c.value);  // the reload after the save
        EXPECT_EQ(rig["txtOutName(8)"].text(), u"h");
        // A fresh start reads back every value as it was saved.
        Rig next;
        next.writeIni(rig.readIni());
        next.start();
        EXPECT_EQ(next[c.box].text(), c.value);
        EXPECT_EQ(next.settingsShown(), rig.settingsShown());
        EXPECT_EQ(next["frmOutName(1)"].text(), u"Out1:");  // not the defaults' captions
    }
}

TEST(SaveSettings, AFileThatCannotBeWrittenIsReportedAndTheNewSettingsRunOn) {
    struct Case {
        const char* name;
        const char* reason;  // named in the box
        std::function<void(Rig&)> spoil, mend;
    };
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_IGN);
    std::optional<PermissionsHold> hold;
    const Case cases[] = {
        {"the file's name is taken by a folder", "Is a directory",
         [](Rig& rig) {
             std::filesystem::remove(rig.ini());
             std::filesystem::create_directories(rig.ini() / "held");
         },
         [](Rig&) {}},
        {"a read-only folder with no file yet", "Permission denied",
         [&](Rig& rig) {
             std::filesystem::remove(rig.ini());
             std::filesystem::permissions(rig.folder, std::filesystem::perms(0555));
             hold.emplace();
         },
         [&](Rig& rig) {
             hold.reset();
             std::filesystem::permissions(rig.folder, std::filesystem::perms(0700));
         }},
        {"a full disk: files may grow to 16 bytes only", "File too large",
         [&](Rig&) {
             rlimit small = saved;
             small.rlim_cur = 16;
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         [&](Rig&) { ::setrlimit(RLIMIT_FSIZE, &saved); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.writeIni(defaultFile);
        rig.start();
        c.spoil(rig);
        const bool fileBefore = std::filesystem::is_regular_file(rig.ini());
        saveFromPanel(rig, {{"txtSet1(1)", u"4"}, {"txtSet1(5)", u"READY"}});
        c.mend(rig);
        ASSERT_EQ(rig.dialogs.shown.size(), 1u);
        EXPECT_EQ(rig.dialogs.shown[0].title, u"Settings not saved");
        const std::string box = show(rig.dialogs.shown[0].text);
        EXPECT_NE(box.find("could not be written"), std::string::npos) << box;
        EXPECT_NE(box.find(c.reason), std::string::npos) << box;
        // The panel is left, and the search starts over with the new settings.
        EXPECT_FALSE(rig.frmSetShown());
        EXPECT_EQ(rig.status(), u"Status:");
        EXPECT_EQ(rig.settingsShown().ComPort, 4);
        EXPECT_EQ(rig["txtSet1(1)"].text(), u"4");
        rig.port.writes.clear();
        rig.port.board = echoingModem(rig.port, "READY");
        rig.loop.runFor(2100ms);
        EXPECT_EQ(rig.port.CommPort(), 4);
        ASSERT_FALSE(rig.port.writes.empty());
        EXPECT_EQ(rig.port.written().substr(0, 4), "\x1b" "AT\r");
        EXPECT_TRUE(rig.form->session().found());  // by the new answer line
        // What was there is as it was.
        if (fileBefore)
            EXPECT_EQ(rig.readIni(), defaultFile);
        else
            EXPECT_FALSE(std::filesystem::is_regular_file(rig.ini()));
    }
}

TEST(RestartSearch, StartsOverFromAnyState) {
    Rig rig;
    rig.startAndFind();
    ASSERT_FALSE(rig.knocks());
    const Text devCode = rig["lblDevCode"].text();
    rig.port.receive("PARTIAL");
    rig.loop.runFor(1ms);
    saveFromPanel(rig, {});
    EXPECT_EQ(rig.status(), u"Status:");
    EXPECT_EQ(rig.statusColour(), colours::lightYellow);
    EXPECT_FALSE(rig.form->session().found());
    EXPECT_TRUE(rig["Frame1"].enabled());         // stays usable
    EXPECT_EQ(rig["lblDevCode"].text(), devCode);  // keeps its last text
    EXPECT_EQ(rig.form->session().partialLine(), u"PARTIAL");     // a partial line stays
    EXPECT_FALSE(rig.frmSetShown());
    rig.port.writes.clear();
    EXPECT_TRUE(rig.knocks());
    EXPECT_EQ(rig.port.written().substr(0, 4), "\x1b" "AT\r");
    EXPECT_TRUE(rig.form->session().found());  // by the same settings, the same board
}

TEST(Unload, NoAndCancelKeepTheWindow) {
    for (Answer answer : {Answer::No, Answer::Cancel}) {
        Rig rig;
        rig.startAndFind();
        rig.dialogs.answers = {answer};
        EXPECT_FALSE(rig.form->Unload());
        ASSERT_EQ(rig.dialogs.shown.size(), 1u);
        EXPECT_EQ(rig.dialogs.shown[0].title, u"Exit Dialog");
        EXPECT_EQ(rig.dialogs.shown[0].text, u"Do you want to close/exit App ?");
        EXPECT_TRUE(rig.port.PortOpen());
        EXPECT_FALSE(rig.loop.quitRequested());
    }
}

TEST(Unload, YesClosesThePortAndEnds) {
    Rig rig;
    rig.startAndFind();
    rig.dialogs.answers = {Answer::Yes};
    EXPECT_TRUE(rig.form->Unload());
    EXPECT_FALSE(rig.port.PortOpen());
    EXPECT_TRUE(rig.loop.quitRequested());
    // Nothing runs any more: no timer, no click, no received line.
    const std::size_t writes = rig.port.writes.size();
    rig["cmdReadMsg(1)"].press();
    rig.loop.runFor(10s);
    EXPECT_EQ(rig.port.writes.size(), writes);
}

TEST(Unload, YesWithThePortClosedLeavesThePortAlone) {
    Rig rig;
    rig.start();
    rig.dialogs.answers = {Answer::Yes};
    EXPECT_TRUE(rig.form->Unload());
    EXPECT_EQ(rig.port.openCount, 0);
    EXPECT_TRUE(rig.loop.quitRequested());
}

TEST(Unload, YesDuringTheTextModeStartEndsItQuietly) {
    Rig rig;
    rig.port.board = echoingModem(rig.port);
    rig.start();
    // The user closes the window 300 ms into the text-mode start's first wait.
    rig.loop.at(2000ms + 15ms + 300ms, [&] {
        rig.dialogs.answers = {Answer::Yes};
        EXPECT_TRUE(rig.form->Unload());
    });
    rig.loop.runFor(5s);
    EXPECT_TRUE(rig.loop.quitRequested());
    EXPECT_FALSE(rig.port.PortOpen());
    EXPECT_EQ(rig.port.written().find("AT+CMGF=1"), std::string::npos);  // nothing more written
    EXPECT_EQ(rig.log(), u"\x1b" u"AT\r\nOK\r\n");  // the log was left as it was
}

}  // namespace
