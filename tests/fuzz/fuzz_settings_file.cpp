// Fuzzing the settings-file reader: any bytes either read as settings or fail with
// SettingsFileError, and settings that the writer may store read back unchanged from
// the bytes it writes for them. Output labels are saved as SAVE-CLOSE saves them, as
// their closest storable text, which must always be storable.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "units/settings_file.h"
#include "units/storable_text.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& bytes) {
    std::fprintf(stderr, "fuzz_settings_file: %s\nwritten bytes (%zu):\n", what, bytes.size());
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fputc('\n', stderr);
    std::abort();
}

bool storable(const AppSettings& s) {
    if (textRefusal(s.Baud) || textRefusal(s.DevPass) || textRefusal(s.ucAppName)) return false;
    for (int n = 1; n <= 8; ++n)
        if (textRefusal(s.OutName[n])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    AppSettings read;
    try {
        read = parseSettings(bytes);
    } catch (const SettingsFileError&) {
        return 0;
    }
    for (int n = 1; n <= 8; ++n) {
        read.OutName[n] = storableText(read.OutName[n]);
        if (textRefusal(read.OutName[n])) fail("a label's closest storable text is refused", "");
    }
    if (!storable(read)) return 0;

    const std::string written = formatSettings(read);
    AppSettings back;
    try {
        back = parseSettings(written);
    } catch (const SettingsFileError& e) {
        fail(e.what(), written);
    }
    if (!(back == read)) fail("the written file reads back as other settings", written);
    if (formatSettings(back) != written) fail("the file read back is written differently", written);
    return 0;
}
