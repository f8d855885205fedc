// The wire trace: every byte the program writes to the port and reads from it, with the
// time since the trace began, and the port's events, one line each, appended to a file a
// person can read and send in.
//
//      0.412 port com1 opened: /dev/pts/5 (9600,N,8,1)
//      0.413 >> AT\r
//      0.425 << AT\r\r\nOK\r\n
//
// ">>" is what the program wrote, "<<" what it read. Printable ASCII stands as it is;
// CR, LF, tab and backslash are written \r \n \t \\, every other byte \xHH (Ctrl-Z is
// \x1a, é on the line \xe9). Each line goes to the file with one write, so a crash or a
// kill loses nothing already traced.
//
// The file is created 0600 and appended to. Past its limit (64 MiB) it is renamed to
// FILE.1, replacing an older one, and a new FILE begins.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class WireTrace {
public:
    static constexpr std::uint64_t defaultLimit = 64ull * 1024 * 1024;

    // Opens the file for appending, creating it 0600; throws std::system_error when it
    // cannot. Times count from here.
    explicit WireTrace(std::filesystem::path file, std::uint64_t limit = defaultLimit);
    ~WireTrace();
    WireTrace(const WireTrace&) = delete;
    WireTrace& operator=(const WireTrace&) = delete;

    void wrote(std::string_view bytes) { add(">> ", bytes, true); }
    void read(std::string_view bytes) { add("<< ", bytes, true); }
    // A port event or a note, in plain words.
    void event(std::string_view text) { add("", text, false); }

    const std::filesystem::path& file() const { return file_; }

private:
    void add(std::string_view marker, std::string_view bytes, bool escape);
    void open();
    void rollOver();
    void stop(int error);

    std::filesystem::path file_;
    std::uint64_t limit_;
    std::chrono::steady_clock::time_point start_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::string line_;  // reused from line to line
};

// The bytes as the trace shows them (see above).
std::string escapedBytes(std::string_view bytes);
