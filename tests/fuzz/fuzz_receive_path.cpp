// Fuzzing the receive path: the input is what the board sends, cut into chunks that
// arrive at advancing virtual times, mixed with the user's clicks and typing and with the
// board going away. The real window logic runs on the virtual clock with a scripted
// port, and after every change the harness checks what the user can see:
//   - RxLine never holds CR or LF and never grows past 65,536 characters, and it is
//     exactly the unfinished line of what the program has read;
//   - every received line is shown on the status line and logged once, as itself
//     followed by CR LF, in the order it came; the log holds nothing else but the
//     notes of sent messages, of the device going away and coming back and of messages
//     read in PDU mode (whose own answers stay out), and is only ever cleared or started
//     afresh with a line received;
//   - every message on its way ends within bounded virtual time (the panel comes
//     back), and nothing crashes.
// PCSMS_FUZZ_TRACE=1 prints each input as it is delivered and the end state.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channel/reply_table.h"
#include "form/form.h"
#include "support/fake_port.h"
#include "support/temp_folder.h"
#include "support/virtual_loop.h"
#include "units/line_framing.h"
#include "window/window_model.h"

namespace {

// The board's input is spread over at most this much virtual time.
constexpr Nanos horizon = std::chrono::minutes(20);
// Every conversation has ended this long after the last input: the longest wait of the
// program is a minute for the verdict of a sent message.
constexpr Nanos settleTime = std::chrono::minutes(5);

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_receive_path: %s\n", what.c_str());
    std::abort();
}

std::string show(const Text& text) {
    std::string out;
    for (char16_t c : text.substr(0, 200)) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    if (text.size() > 200) out += "... (" + std::to_string(text.size()) + " characters)";
    return out;
}

bool tracing() {
    static const bool on = std::getenv("PCSMS_FUZZ_TRACE") != nullptr;
    return on;
}

double seconds(Nanos t) {
    return std::chrono::duration<double>(t).count();
}

bool startsWith(const Text& s, const Text& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Takes one received character into the partial line, as the framing must: a line feed
// is dropped, a carriage return ends a line that is not empty, and a line is cut when it
// reaches its limit. When it completes a line, the line is moved into `completed`.
bool frameCharacter(Text& partial, char16_t c, Text& completed) {
    if (c == u'\n') return false;
    if (c != u'\r') {
        partial.push_back(c);
        if (partial.size() < maxLineLength) return false;
    } else if (partial.empty()) {
        return false;
    }
    completed = std::move(partial);
    partial.clear();
    return true;
}

// The lines the program must make of what it read, one character at a time. Lines that
// are complete but not yet logged stay in `pending`, to be logged in the order they came.
struct Lines {
    Text partial;
    std::deque<Text> pending;
    std::vector<Text> seen;  // every complete line so far

    void take(char16_t c) {
        Text line;
        if (!frameCharacter(partial, c, line)) return;
        seen.push_back(line);
        pending.push_back(std::move(line));
    }
    // Lines the log may leave out: the echo and answer of the program's own quiet reading
    // of a message (and of the AT that makes sure the modem has finished): its commands,
    // a final result, "+CMGR:" and "+CMGF:" answers and a PDU's hex. Such a line is still
    // shown on the status line.
    static bool mayBeQuiet(const Text& line) {
        if (line == u"AT" || startsWith(line, u"AT+CMGF=") || startsWith(line, u"AT+CMGR=")) return true;
        if (isFinal(classifyLine(line))) return true;
        if (startsWith(line, u"+CMGR:") || startsWith(line, u"+CMGF:")) return true;
        return !line.empty() && std::all_of(line.begin(), line.end(), [](char16_t c) {
            return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
        });
    }
    // Drops the lines at the front that were left out, up to `line` (or all that may be).
    void skipQuiet(const Text* line) {
        while (!pending.empty() && (!line || pending.front() != *line) && mayBeQuiet(pending.front()))
            pending.pop_front();
    }
    bool wasSeen(const Text& line) const {
        return std::find(seen.begin(), seen.end(), line) != seen.end();
    }
};

// The port records every character the program takes.
class WatchedPort : public FakePort {
public:
    using FakePort::FakePort;
    void takeInput(std::size_t count) override {
        const std::string_view waiting = peekInput();
        if (count > waiting.size()) fail("the program took more characters than wait");
        for (char c : waiting.substr(0, count)) lines.take(static_cast<unsigned char>(c));
        FakePort::takeInput(count);
    }
    Lines lines;
};

// The user's answer to the closing question.
class Answers : public Dialogs {
public:
    Answer askYesNoCancel(const Text&, const Text&) override { return next; }
    void warn(const Text&, const Text&) override {}
    Answer next = Answer::Cancel;
};

// A folder for the settings file, the same for the whole run; each input starts
// without a file, so with every setting at its default.
const std::filesystem::path& folder() {
    static const TempFolder temp;
    return temp.path();
}

struct Harness {
    VirtualLoop loop;
    WindowModel window;
    Answers dialogs;
    WatchedPort port{loop};
    std::unique_ptr<FormPcSms1> form;
    std::uint64_t logSize = 0;  // what the log held when it last changed
    LogModel::Front logFront;   // and where its front stood

    Harness() {
        std::error_code ec;
        std::filesystem::remove(folder() / "pcsms.ini", ec);
        form = std::make_unique<FormPcSms1>(window, dialogs, port, loop,
                                            ExecutableInfo{folder(), "pcsms"});
        window.onChange = [this](Control& c, Change what) {
            checkRxLine();
            if (&c == &window["lblStatus"] && what == Change::Text) checkStatus(c.text());
        };
        window.log.onChange = [this](LogChange change) {
            if (change == LogChange::Dropped) {
                // The oldest lines went (past the log's bound): what it held moves up.
                logSize = window.log.movedPosition(logFront, logSize);
                logFront = window.log.front();
                return;
            }
            const std::uint64_t before = std::exchange(logSize, window.log.size());
            if (change == LogChange::Replaced) {
                logFront = window.log.front();
                // Cleared, or started afresh with the line that found the board.
                const Text text = window.log.text();
                if (logSize != 0 && !(text.ends_with(u"\r\n") &&
                                      lines().wasSeen(text.substr(0, text.size() - 2))))
                    fail("the log was replaced by text: " + show(text));
                return;
            }
            checkRxLine();
            std::string piece;
            window.log.copyBytes(before, logSize, piece);
            checkLogged(latin1(piece));
        };
    }
    ~Harness() { form.reset(); }

    Lines& lines() { return port.lines; }

    void checkRxLine() const {
        const Text& rx = form->session().partialLine();
        if (rx.find_first_of(u"\r\n") != Text::npos) fail("RxLine holds CR or LF: " + show(rx));
        if (rx.size() > maxLineLength)
            fail("RxLine holds " + std::to_string(rx.size()) + " characters");
    }

    // Between events the unfinished line is exactly what was read since the last line end.
    void checkQuiet() {
        checkRxLine();
        if (form->session().ending()) return;
        if (form->session().partialLine() != lines().partial)
            fail("RxLine is " + show(form->session().partialLine()) + ", the unfinished line read is " +
                 show(lines().partial));
    }

    // A line being handled is shown with the port and baud rate, or as the board found.
    void checkStatus(const Text& status) {
        const Text shown = u" COM data: ";
        const Text found = u"Found: ";
        const Text& last = lines().seen.empty() ? Text() : lines().seen.back();
        if (startsWith(status, u"COM:") && status.find(shown) != Text::npos) {
            if (!status.ends_with(shown + last))
                fail("the status shows a line that is not the one just received: " + show(status));
        } else if (startsWith(status, found)) {
            if (status.substr(found.size()) != last)
                fail("the board was found by a line other than the one just received: " + show(status));
            if (window["lblDevCode"].text() != u"Kestrova:  uC code=" + last + u"   PC code=pcsms")
                fail("the board was found, and the device-code line does not name it: " +
                     show(window["lblDevCode"].text()));
        }
    }

    void checkLogged(const Text& piece) {
        // A message read, its text as the phone shows it; a message that arrived, a stored
        // one listed, the storage's count, the received file that cannot be written.
        // The modem's health, a delivery report, preferences not saved.
        for (const Text own : {u"SMS text: ", u"SMS part ", u"SMS from ", u"SIM message storage",
                               u"Message storage ", u"No messages stored.",
                               u"The received messages file ", u"Network lost: ",
                               u"Network back: ", u"Network unstable: ",
                               u"Registration denied by the network.", u"SIM: ", u"SMS to ",
                               u"Delivery report for no message", u"The preferences were not saved"})
            if (startsWith(piece, own) || startsWith(piece, u"\r\n" + own)) return;
        if (isListedMessage(piece) || isListedMessage(piece.substr(std::min<std::size_t>(2, piece.size()))))
            return;
        // The program's own lines when the device goes away and the board is found again.
        for (const Text own :
             {u"COM Port comm-error! 8020: the device went away; opening it again every 2 s.",
              u"The board is back: found again."})
            if (piece == own + u"\r\n" || piece == u"\r\n" + own + u"\r\n") return;
        if (startsWith(piece, u"\r\n")) {
            const Text note = piece.substr(2);
            const Text failed = u"SMS Msg send FAILED: ";
            for (const Text known :
                 {u"SMS Msg send OK!", u"SMS Msg send: no answer from the modem!",
                  u"SMS Msg send FAILED: the port was closed before the message went out!",
                  u"SMS Msg send FAILED: no prompt from the modem!",
                  u"SMS Msg send: the port was closed before the modem answered!"})
                if (note == known) return;
            if (startsWith(note, u"SMS Msg send FAILED: no answer to AT+C")) return;
            // A message in parts names the part, and what went out before it.
            if (startsWith(note, u"SMS Msg send FAILED: part ") || startsWith(note, u"SMS Msg send: part "))
                return;
            if (startsWith(note, failed) && lines().wasSeen(note.substr(failed.size()))) return;
            fail("the log got a note that is no note of a sent message: " + show(piece));
        }
        if (piece.size() < 2 || piece.compare(piece.size() - 2, 2, u"\r\n") != 0)
            fail("the log got a piece that is not a line ended by CR LF: " + show(piece));
        const Text line = piece.substr(0, piece.size() - 2);
        if (line.find_first_of(u"\r\n") != Text::npos)
            fail("the log got a line holding CR or LF: " + show(piece));
        lines().skipQuiet(&line);
        if (lines().pending.empty())
            fail("the log got a line that was never received: " + show(line));
        if (lines().pending.front() != line)
            fail("the log got " + show(line) + " where " + show(lines().pending.front()) +
                 " was due");
        lines().pending.pop_front();
    }

    // "SMS 3, read, from ...": a line of Read all.
    static bool isListedMessage(const Text& piece) {
        if (!startsWith(piece, u"SMS ") || piece.size() < 5) return false;
        return piece[4] >= u'0' && piece[4] <= u'9';
    }

    void press(const std::string& name) {
        Control& button = window[name];
        // A user reaches only what is enabled and shown; the settings panel covers the rest.
        const bool covered = window["frmSet"].visible() && name != "cmdExit";
        if (button.usable() && !covered) button.press();
    }

    void type(const std::string& name, Text text) {
        Control& box = window[name];
        if (box.usable()) box.takeUserText(std::move(text));
    }
};

// Virtual time to the next input: mostly milliseconds, sometimes seconds, rarely a minute.
Nanos step(std::uint8_t b) {
    if (b < 128) return std::chrono::milliseconds(b);
    if (b < 224) return std::chrono::milliseconds(50) * (b - 128);
    return std::chrono::seconds(2) * (b - 224);
}

// Boxes whose text the logic reads: number and message, port, baud, STime, identification.
const char* const boxes[] = {"txtTelBroj", "txtMsg",     "txtSet1(1)",
                             "txtSet1(2)", "txtSet1(4)", "txtSet1(5)"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder();  // made now, removed at exit
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Harness h;
    h.form->Load();
    // The first search opens the port after two seconds; the board's lines follow.
    Nanos at = std::chrono::milliseconds(2001);
    h.loop.runUntil(at);

    // Choices come from the end of the input, the board's bytes from its front. A few
    // endless lines show the cut at its limit; more would only slow the search down.
    constexpr int maxLongRuns = 3;
    int longRuns = 0;
    while (in.remaining_bytes() > 0 && at < horizon) {
        const auto op = in.ConsumeIntegral<std::uint8_t>();
        const int kind = op >> 5, arg = op & 31;
        std::string what;  // for the trace
        std::function<void()> action;
        if (kind <= 5) {
            const std::string bytes = in.ConsumeBytesAsString(kind <= 4 ? arg + 1 : 33 + 64 * arg);
            what = "receive " + show(latin1(bytes));
            action = [&h, bytes] { h.port.receive(bytes); };
        } else if (kind == 6 && arg < 22) {
            what = arg < 8    ? "cmdSendMsg"
                   : arg < 11 ? "cmdSet"
                   : arg < 14 ? "cmdExit"
                   : arg < 16 ? "cmdClearTB"
                   : arg < 17 ? "cmdReadAll"
                              : "cmdReadMsg(" + std::to_string(arg - 16) + ")";
            action = [&h, what] { h.press(what); };
        } else if (kind == 6 && arg < 24) {
            const Answer answer = arg == 22 ? Answer::Yes : Answer::No;
            what = answer == Answer::Yes ? "close, Yes" : "close, No";
            action = [&h, answer] {
                h.dialogs.next = answer;
                h.form->Unload();
            };
        } else if (kind == 6 && arg < 30) {
            const std::size_t length = in.ConsumeIntegral<std::uint8_t>() % 16;
            const std::string box = boxes[arg - 24];
            const Text text = latin1(in.ConsumeBytesAsString(length));
            what = "type " + show(text) + " into " + box;
            action = [&h, box, text] { h.type(box, text); };
        } else if (kind == 6 && arg == 30) {
            what = "the board goes away";
            action = [&h] { h.port.unplug(); };
        } else if (kind == 6 && longRuns < maxLongRuns) {
            // A board that never ends its line: one byte repeated about 65,536 times.
            ++longRuns;
            const std::size_t n = maxLineLength - 128 + in.ConsumeIntegral<std::uint8_t>();
            const std::uint8_t c = in.ConsumeIntegral<std::uint8_t>();
            what = "receive " + std::to_string(n) + " times " + show(Text(1, c));
            action = [&h, n, c] { h.port.receive(std::string(n, static_cast<char>(c))); };
        }
        at += step(in.ConsumeIntegral<std::uint8_t>());
        if (!action) continue;
        h.loop.at(at, [&h, what, action = std::move(action)] {
            if (tracing())
                std::fprintf(stderr, "%10.3f s  %s\n", seconds(h.loop.now()), what.c_str());
            h.checkQuiet();
            action();
            h.checkQuiet();
        });
    }

    h.loop.runUntil(at + settleTime);
    h.checkQuiet();
    h.lines().skipQuiet(nullptr);
    if (!h.form->session().ending() && !h.lines().pending.empty())
        fail("a received line was never logged: " + show(h.lines().pending.front()));
    // A message on its way has ended: the panel's Send button is back.
    if (!h.form->session().ending() && !h.window["cmdSendMsg"].enabled())
        fail("a message is still on its way long after the last input");
    if (tracing())
        std::fprintf(stderr, "end at %.3f s\nstatus: %s\nlog: %s\nwritten: %s\n",
                     seconds(h.loop.now()), show(h.window["lblStatus"].text()).c_str(),
                     show(h.window.log.text()).c_str(), show(latin1(h.port.writeLog())).c_str());
    return 0;
}
