#include "units/settings_file.h"

#include "units/int16_text.h"

namespace {

std::string quoted(const Text& text) {
    std::string out = "\"";
    for (char16_t c : text) out.push_back(static_cast<char>(c));
    return out + "\"";
}

std::string number(std::int16_t n) {
    return std::to_string(n);
}

// Reads the fields one at a time: a comma or a line end closes a field, a field that
// opens with a double quote runs to the next double quote, spaces around are skipped.
class FieldReader {
public:
    explicit FieldReader(std::string_view bytes) : s_(bytes) {}

    Text text() {
        skipBlanks();
        if (pos_ >= s_.size()) fail("the file ends before all its fields");
        std::string_view field;
        if (s_[pos_] == '"') {
            const std::size_t close = s_.find('"', pos_ + 1);
            if (close == std::string_view::npos) fail("a quoted text is not closed");
            field = s_.substr(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            skipBlanks();
        } else {
            const std::size_t start = pos_;
            while (pos_ < s_.size() && s_[pos_] != ',' && s_[pos_] != '\r' && s_[pos_] != '\n')
                ++pos_;
            field = s_.substr(start, pos_ - start);
            while (!field.empty() && (field.back() == ' ' || field.back() == '\t'))
                field.remove_suffix(1);
        }
        endField();
        return latin1(field);
    }

    std::int16_t integer() {
        const std::optional<std::int16_t> n = parseInt16(text());
        if (!n) fail("a number is not a whole number from -32768 to 32767");
        return *n;
    }

private:
    [[noreturn]] static void fail(const char* why) { throw SettingsFileError(why); }

    void skipBlanks() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }

    // After a field: a comma, or a line end (CR LF, CR or LF), or the end of the file.
    void endField() {
        if (pos_ >= s_.size()) return;
        if (s_[pos_] == ',') {
            ++pos_;
        } else if (s_[pos_] == '\r' || s_[pos_] == '\n') {
            if (s_[pos_] == '\r') ++pos_;
            if (pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
        } else {
            fail("a field goes on after its closing quote");
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

}  // namespace

std::string formatSettings(const AppSettings& s) {
    std::string out = number(s.ComPort) + "," + quoted(s.Baud) + "," + quoted(s.DevPass) + "," +
                      number(s.STime) + "," + quoted(s.ucAppName) + "\r\n";
    for (int n = 1; n <= 8; ++n) out += quoted(s.OutName[n]) + (n % 4 == 0 ? "\r\n" : ",");
    return out;
}

AppSettings parseSettings(std::string_view bytes) {
    FieldReader in(bytes);
    AppSettings s;
    s.ComPort = in.integer();
    s.Baud = in.text();
    s.DevPass = in.text();
    s.STime = in.integer();
    s.ucAppName = in.text();
    for (int n = 1; n <= 8; ++n) s.OutName[n] = in.text();
    return s;
}
