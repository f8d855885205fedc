// Scripts and the running window: the real program, copied into the window's folder,
// runs `pcsms --send` and `--status` as a process against the window running in-process
// (offscreen) with the simulated board; --on-receive runs a program of the test's for
// each message the board's network brings.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <QTest>

#include "program.h"
#include "simulated_board.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Polls every 10 ms through QTest::qWait, which runs Qt's events meanwhile, so the in-process
// window keeps working while the test waits. Returns false once the limit passes with done still
// false.
bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        QTest::qWait(10);
    }
    return true;
}

// Each search starts one past the last hit, so overlapping hits count: "aa" in "aaa" gives 2.
std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// 89 characters, Cyrillic most: two UCS2 parts.
const std::string twoPartCyrillic =
    "1. Здраво, свете! 2. Здраво, свете! 3. Здраво, свете! 4. Здраво, свете! 5. Здраво, свете!";

// A run of `pcsms` with its arguments: started, then (while the window's events run)
// its exit status, stdout and stderr.
struct Script {
    // The copy of pcsms in the folder becomes argv[0], and stdout and stderr go to name.out and
    // name.err there. Scripts running together therefore need distinct names.
    Script(const fs::path& folder, const std::string& name, std::vector<std::string> args)
        : out(folder / (name + ".out")), err(folder / (name + ".err")) {
        args.insert(args.begin(), (folder / "pcsms").string());
        process = std::make_unique<ChildProcess>(std::move(args), out, err);
    }
    // Its exit status, the window's events running meanwhile; none when it did not end.
    std::optional<int> status(std::chrono::seconds limit = 40s) {
        // A status once read is kept, so later calls return it without waiting.
        if (!ended)
            waitUntil(
                [&] {
                    ended = process->waitForExit(0ms);
                    // The wait also stops when the process is no longer running but gave no
                    // status; status then returns none.
                    return ended || !process->running();
                },
                limit);
        return ended;
    }
    std::string stdOut() const { return readWholeFile(out); }
    std::string stdErr() const { return readWholeFile(err); }

    fs::path out, err;
    std::unique_ptr<ChildProcess> process;
    std::optional<int> ended;
};

// The executable copy, the simulated board and the window all live in one temporary folder per
// test.
class Scripts : public ::testing::Test {
protected:
    // The window's socket and the script's search depend on the executable's folder and name, so
    // the test copies the binary into the folder both use.
    void SetUp() override { fs::copy_file(PCSMS, folder_.path() / "pcsms"); }

    // The board with these options, and the window, which answers scripts; `found`: once
    // it has found the board and set text mode.
    void start(std::vector<std::string> simOptions, bool found = true) {
        // The simulator runs in the same folder, so its trace and control file lie there.
        board_.emplace(MODEM_SIM, folder_.path(), simOptions);
        ASSERT_TRUE(board_->waitReady()) << board_->errors();
        // The program gets the copy's folder and name, so it listens where the copied pcsms looks.
        program_.emplace(ExecutableInfo{folder_.path(), "pcsms"});
        ASSERT_TRUE(program_->start());
        ASSERT_TRUE(program_->answerScripts()) << log();
        // With found false, as for the board that never answers, the board is not waited for.
        if (!found) return;
        // Found, text mode set, the log started afresh, the unread listed and text mode back.
        ASSERT_TRUE(waitUntil([&] {
            const std::vector<std::string> lines = board_->traceLines();
            const auto listing = std::find(lines.begin(), lines.end(), R"(<< AT+CMGL=0\r)");
            return std::find(listing, lines.end(), R"(<< AT+CMGF=1\r)") != lines.end() &&
                   program_->model["Frame1"].enabled();
        })) << "the board was not found and set up";
    }
    Script run(const std::string& name, std::vector<std::string> args) {
        return Script(folder_.path(), name, std::move(args));
    }
    // Empty before any program exists, so TearDown can call it early.
    std::string log() const { return program_ ? utf8(program_->model.log.text()) : std::string(); }

    // The window's log and the simulator's trace and errors are printed only when the test failed.
    void TearDown() override {
        if (!HasFailure()) return;
        std::cerr << "--- log:\n" << log() << "\n";
        if (board_) std::cerr << "--- simulator:\n" << board_->trace() << board_->errors();
    }

    // Declared first, the folder is destroyed last, after the program and board that use it.
    TempFolder folder_;
    std::optional<SimulatedBoard> board_;
    std::optional<Program> program_;
};

struct SendCase {
    const char* name;
    std::vector<std::string> simOptions;
    std::string number, text;
    // 0 when sent, 1 when the modem or the checks refuse, 3 when the board is not found yet.
    int status;
    // Matched against the whole of stdout; each number printed is one part's reference.
    const char* out;  // stdout, a regular expression
    const char* err;  // stderr holds this
};

// Each case starts a fresh board and window, with its own simulator options.
TEST_F(Scripts, SendGivesTheModemsVerdict) {
    const SendCase cases[] = {
        {"sent, the number bare", {}, "+381641234567", "Pump 3 stopped", 0, "[0-9]+\n", ""},
        {"sent, the number as the box takes it",
         {},
         "\"+381641234567\"",
         "Pump 3 stopped",
         0,
         "[0-9]+\n",
         ""},
        {"Cyrillic in two parts", {}, "+381641234567", twoPartCyrillic, 0, "[0-9]+ [0-9]+\n", ""},
        {"refused by the modem",
         {"--fail-send"},
         "+381641234567",
         "alarm",
         1,
         "",
         "SMS Msg send FAILED: +CMS ERROR: 500\n"},
        {"refused by the checks",
         {},
         "+381641234567",
         "a\x1b",
         1,
         "",
         "SMS not sent: the message holds Ctrl-Z or ESC!\n"},
        {"the board not found yet",
         {"--silent"},
         "+381641234567",
         "alarm",
         3,
         "",
         "the board is not found yet"},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The program is reset before the board, so the window never outlives its board.
        program_.reset();
        board_.reset();
        // Only the not-found case (status 3) skips waiting for the board to be set up.
        ASSERT_NO_FATAL_FAILURE(start(c.simOptions, c.status != 3));
        Script script = run("send", {"--send", c.number, c.text});
        ASSERT_EQ(script.status(), c.status) << script.stdErr();
        EXPECT_TRUE(std::regex_match(script.stdOut(), std::regex(c.out))) << script.stdOut();
        EXPECT_NE(script.stdErr().find(c.err), std::string::npos) << script.stdErr();
        // When the board is not found, the window never took the message, so there is nothing in
        // the log to check.
        if (c.status == 3) continue;
        EXPECT_NE(log().find("A message from the command line to \"+381641234567\""),
                  std::string::npos);
        if (c.status == 0) {
            // The simulator received the text exactly once, not resent.
            EXPECT_EQ(countOf(board_->trace(), "SMS to \"+381641234567\": " + c.text), 1u);
            EXPECT_NE(log().find("SMS Msg send OK!"), std::string::npos);
        }
    }
}

// With no window started, both --send and --status end with 3, and the message names the copy's
// full path. A usage error ends with 2, before any window is looked for.
TEST_F(Scripts, WithoutAWindowOrWithAWrongLine) {
    Script none = run("none", {"--send", "+381641234567", "alarm"});
    EXPECT_EQ(none.status(), 3);
    EXPECT_NE(
        none.stdErr().find("no copy of " + (folder_.path() / "pcsms").string() + " is running"),
        std::string::npos)
        << none.stdErr();
    Script status = run("status", {"--status"});
    EXPECT_EQ(status.status(), 3);
    Script usage = run("usage", {"--send", "+381641234567"});
    EXPECT_EQ(usage.status(), 2);
    EXPECT_NE(usage.stdErr().find("option --send needs a number and a text"), std::string::npos);
}

// All three scripts start before any is waited for, so their requests reach the window together.
TEST_F(Scripts, ThreeAtOnceGoEachOnceInTurn) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    std::vector<Script> scripts;
    for (int i = 1; i <= 3; ++i)
        scripts.push_back(run("s" + std::to_string(i),
                              {"--send", "+381641234567", "alarm " + std::to_string(i)}));
    std::vector<std::string> references;
    for (Script& s : scripts) {
        ASSERT_EQ(s.status(), 0) << s.stdErr();
        references.push_back(s.stdOut());
    }
    // Sorting and then unique finds no neighbours that are equal, so the three references all
    // differ.
    std::sort(references.begin(), references.end());
    EXPECT_EQ(std::unique(references.begin(), references.end()), references.end())
        << "each its own reference";
    const std::string trace = board_->trace();
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(countOf(trace, "SMS to \"+381641234567\": alarm " + std::to_string(i)), 1u);
    // In turn: no send command goes out before the one before it has its verdict.
    std::size_t sends = 0, verdicts = 0;
    // Each AT+CMGS must go out only when every earlier one has had its "+CMGS: " answer, that is
    // when sends equals verdicts.
    for (const std::string& line : board_->traceLines()) {
        if (line.starts_with("<< AT+CMGS=")) {
            EXPECT_EQ(sends, verdicts) << line;
            ++sends;
        }
        if (line.starts_with(">> ") && line.find("+CMGS: ") != std::string::npos) ++verdicts;
    }
    EXPECT_EQ(sends, 3u);
    EXPECT_EQ(countOf(log(), "A message from the command line"), 3u);
    EXPECT_EQ(countOf(log(), "SMS Msg send OK!"), 3u);
}

TEST_F(Scripts, StatusSaysTheBoardTheModemAndTheNetwork) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    // The health label is filled once the network is known; asking before then would not give the
    // network line.
    ASSERT_TRUE(waitUntil([&] { return !program_->model["lblHealth"].text().empty(); }));
    Script status = run("status", {"--status"});
    ASSERT_EQ(status.status(), 0) << status.stdErr();
    EXPECT_EQ(status.stdOut(),
              "Board: found, answered OK (COM 1)\nModem: ready for SMS\n"
              "Network: Signal -73 dBm (good) · Telenor SRB · home network\n");
}

// A client that does not follow the line is refused and said in the log, once; the window
// goes on answering the next.
TEST_F(Scripts, AClientOffTheProtocolIsRefused) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    // The socket's path is taken from the running window, not worked out again.
    const std::string socketPath = program_->scripts->path();
    struct stat st {};
    ASSERT_EQ(::stat(socketPath.c_str(), &st), 0);
    // No permission bits for group or others are set on the socket file.
    EXPECT_EQ(st.st_mode & 077, 0u) << "only the user may connect";
    const std::pair<const char*, std::string> cases[] = {
        {"a line of garbage", "GET / HTTP/1.0\r\n\r\n"},
        {"not UTF-8", "pcsms-script 1\tsend\t+381641234567\t\xff\xfe\n"},
        {"a bad escape", "pcsms-script 1\tsend\t+381641234567\t\\x\n"},
        {"a line without end", std::string(70000, 'a')},
        {"nothing at all", ""},
    };
    std::size_t refusals = 0;
    // Each case uses a raw socket, without pcsms, so bytes off the protocol can be sent.
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The "nothing at all" case only connects; the window must still answer and close.
        if (!bytes.empty()) {
            // MSG_NOSIGNAL keeps a connection the window already closed from killing the test with
            // SIGPIPE.
            ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(bytes.size()));
        }
        std::string answer;
        EXPECT_TRUE(waitUntil(
            [&] {
                char buffer[256];
                // MSG_DONTWAIT keeps recv from blocking, so the Qt events run between tries. A
                // negative n means nothing yet, and 0 means the window closed the connection.
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) answer.append(buffer, static_cast<std::size_t>(n));
                return n == 0;  // closed by the window
            },
            10s));
        ::close(fd);
        EXPECT_TRUE(answer.starts_with("refused\t")) << answer;
        // The count grows by exactly one per case, so each refusal is logged once.
        EXPECT_EQ(countOf(log(), "A connection to pcsms --send refused"), ++refusals)
            << "said once";
    }
    // After five refused clients, a real script is still served.
    Script after = run("after", {"--send", "+381641234567", "still here"});
    EXPECT_EQ(after.status(), 0) << after.stdErr();
}

// The handler ignores "hang" and "fail" texts and otherwise appends from|sent|text|stdin to its
// .got file. A line therefore shows both that the text came in PCSMS_TEXT and that the same text
// came on stdin.
TEST_F(Scripts, OnReceiveRunsAProgramForEachMessageInTurn) {
    const fs::path folder = folder_.path();
    const fs::path control = folder / "ctl";
    const fs::path handler = folder / "on-receive";
    // The handler keeps what it got; "hang" never ends, "fail" fails.
    std::ofstream(handler)
        << "#!/bin/sh\n"
           "case \"$PCSMS_TEXT\" in\n"
           "  hang*) exec sleep 600 ;;\n"
           "  fail*) echo 'no mail server here' >&2; echo second >&2; exit 3 ;;\n"
           "esac\n"
           "{ printf '%s|%s|%s|' \"$PCSMS_FROM\" \"$PCSMS_SENT\" \"$PCSMS_TEXT\"; cat; echo; } "
           ">>\"$0.got\"\n";
    // The written script must be executable to be run.
    fs::permissions(handler, fs::perms::owner_all);
    ASSERT_NO_FATAL_FAILURE(start({"--control", control.string()}));
    // Each run may take 2 s before it is ended.
    program_->runOnReceive(handler.string(), 2s);
    const std::string pwned = (folder / "pwned").string();
    // What the text holds must never run: quotes, $(...), backticks, a line break, Cyrillic.
    const std::string tricky =
        "It's \"on\" $(touch " + pwned + ") `touch " + pwned + "`;\nЋирилица";
    // Quotes and line breaks are escaped for the simulator's deliver line, so the text arrives as
    // written.
    std::string escaped;
    for (char c : tricky)
        escaped += c == '"'    ? std::string("\\\"")
                   : c == '\n' ? std::string("\\n")
                               : std::string(1, c);
    // The four messages are fed through the control file 300 ms apart.
    for (const std::string& line :
         {"deliver \"+381641234567\",\"26/12/13,10:05:00+04\",\"" + escaped + "\"",
          std::string(R"(deliver "+381601112222","hang on")"),
          std::string(R"(deliver "+381601112222","after the hang")"),
          std::string(R"(deliver "Telenor","fail now")")}) {
        std::ofstream(control) << line << "\n";
        QTest::qWait(300);
    }
    const std::string got = handler.string() + ".got";
    // The hang and the fail each add one --on-receive line, so two lines mean both have been
    // handled.
    ASSERT_TRUE(waitUntil([&] { return countOf(log(), "--on-receive") >= 2; }, 30s))
        << readWholeFile(got);
    // The hung and failed runs wrote nothing, and "after the hang" came only after the hang was
    // ended. The time zone "+04" counts quarter hours, 4 × 15 min, hence "+01:00".
    EXPECT_EQ(readWholeFile(got),
              "+381641234567|2026-12-13T10:05:00+01:00|" + tricky + "|" + tricky + "\n" +
                  "+381601112222|2026-12-13T10:00:00+01:00|after the hang|after the hang\n");
    // Neither the $(...) nor the backticks in the text ran.
    EXPECT_FALSE(fs::exists(pwned)) << "the text ran";
    EXPECT_NE(log().find("--on-receive " + handler.string() +
                         " for the message from +381601112222: took over 2 s: ended."),
              std::string::npos);
    // Only the first line of the failing program's stderr is quoted.
    EXPECT_NE(log().find("--on-receive " + handler.string() +
                         " for the message from Telenor: exit status 3: no mail server here."),
              std::string::npos);
    EXPECT_EQ(countOf(log(), "--on-receive"), 2u) << "a program that did its work is not said";
}

}  // namespace
