// Settings files as SAVE-CLOSE writes them.
#pragma once

#include <string>

// Every value at its default.
inline const std::string defaultSettingsFile =
    "1,\"9600\",\"-\",0,\"OK\"\r\n"
    "\"Out1\",\"Out2\",\"Out3\",\"Out4\"\r\n"
    "\"Out5\",\"Out6\",\"Out7\",\"Out8\"\r\n";

// Every value at its default but the port number.
inline std::string settingsFileForPort(int port) {
    return std::to_string(port) + defaultSettingsFile.substr(1);
}
