// A fresh folder that plays the program's folder; removed with everything in it.
#pragma once

#include <filesystem>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Makes "com<n>" here lead to target, as a user links a port number to a device.
    void link(int number, const std::filesystem::path& target) const;

private:
    std::filesystem::path path_;
};
