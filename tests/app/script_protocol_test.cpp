// The line between a script's pcsms and the window: every field comes back as it went,
// whatever it holds; what is not a request is refused; the socket's place is the user's
// own folder, one name per executable.
#include "script_protocol.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

// The text field holds a tab, a literal backslash-n, CR LF, Cyrillic, shell metacharacters, ESC,
// DEL and a NUL byte. The NUL is appended with std::string(1, '\0') because a string literal would
// end at it.
TEST(ScriptProtocol, FieldsComeBackAsTheyWent) {
    const std::vector<std::string> sent = {
        script::greeting, "send", "\"+381641234567\"",
        "a\tb\\n\r\nЋирилица $(x) `y` 'z' \x1b\x7f" + std::string(1, '\0')};
    const std::string line = script::line(sent);
    // The encoded line has exactly one newline, at its end, so the text's own CR LF must have been
    // escaped.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    // The trailing newline is cut off before decoding, as a reader of the socket would do.
    const auto back = script::fields(line.substr(0, line.size() - 1));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sent);
    // The same line, read as a request, yields the third and fourth fields as number and text.
    const script::ReadRequest read = script::readRequest(line.substr(0, line.size() - 1));
    ASSERT_TRUE(read.request) << read.error;
    EXPECT_EQ(read.request->number, sent[2]);
    EXPECT_EQ(read.request->text, sent[3]);
}

// Bytes that are not valid UTF-8, an unfinished escape and a CR all give the same text message. An
// unknown greeting version is not a request, a send with too few fields is unknown, and a line of
// exactly maxLine bytes is already too long.
TEST(ScriptProtocol, RefusesWhatIsNoRequest) {
    const std::pair<std::string, std::string> cases[] = {
        {"GET / HTTP/1.0\r", "not a line of text (a control character, a bad escape or not UTF-8)"},
        {"pcsms-script 1\tsend\t1\t\xC0\xAF",
         "not a line of text (a control character, a bad escape or not UTF-8)"},
        {"pcsms-script 1\tsend\t1\ta\\x1",
         "not a line of text (a control character, a bad escape or not UTF-8)"},
        {"pcsms-script 2\tstatus", "not a request of pcsms --send or --status"},
        {"pcsms-script 1\tsend\t1", "an unknown request"},
        {"pcsms-script 1\tdelete all", "an unknown request"},
        {std::string(script::maxLine, 'a'), "a line too long"},
    };
    for (const auto& [line, error] : cases) {
        const script::ReadRequest read = script::readRequest(line);
        // Only the first 40 characters are printed, so the maxLine-long case does not flood the
        // output.
        EXPECT_FALSE(read.request) << line.substr(0, 40);
        EXPECT_EQ(read.error, error) << line.substr(0, 40);
    }
}

// XDG_RUNTIME_DIR points at a temporary folder that only the owner may enter (0700), so the
// socket's place can be read from it.
TEST(ScriptProtocol, TheSocketLiesInTheUsersOwnFolderNamedForTheExecutable) {
    const TempFolder runtime, programs;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    ::chmod(runtime.path().c_str(), 0700);
    const ExecutableInfo a{programs.path(), "pcsms"};
    const script::SocketPlace place = script::listenPlace(a);
    // rfind at 0 tests that the path starts with the runtime folder and "/pcsms-".
    EXPECT_EQ(place.path.rfind(runtime.path().string() + "/pcsms-", 0), 0u) << place.path;
    EXPECT_EQ(script::socketPlaces(a).front(), place.path) << "the script looks there first";
    // A folder written with "/./" and a trailing slash gives the same path, so the place comes
    // from the folder in a normalised form.
    EXPECT_EQ(script::listenPlace({programs.path() / "." / "", "pcsms"}).path, place.path)
        << "the same executable, however its folder is written";
    // Another executable in the same folder gets another socket, so two programs never share one.
    EXPECT_NE(script::listenPlace({programs.path(), "pump-house"}).path, place.path);
    // A runtime folder others may enter is passed over.
    ::chmod(runtime.path().c_str(), 0755);
    EXPECT_EQ(script::listenPlace(a).path.rfind(runtime.path().string(), 0), std::string::npos);
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
