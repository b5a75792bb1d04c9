/*
 * Keeps the port and speed text in the settings file, converting between the program's CP1251 text
 * and the file's UTF-8.
 */
#include "settings/SavedSettings.h"

#include "settings/IniFile.h"

namespace kvarn {

namespace {
constexpr const char* kPortSection = "Comport";
constexpr const char* kPortValue = "1";
constexpr const char* kSpeedSection = "Speed";
constexpr const char* kSpeedValue = "2";
}  // namespace

SavedSettings LoadSettings(const std::string& path, std::string* problem) {
    const IniFile ini = IniFile::Load(path, problem);
    SavedSettings s;
    if (auto v = ini.Get(kPortSection, kPortValue)) s.port = Cp1251FromUtf8(*v);
    if (auto v = ini.Get(kSpeedSection, kSpeedValue)) s.speed = Cp1251FromUtf8(*v);
    return s;
}

std::string SaveSettings(const std::string& path, const Text& port, const Text& speed) {
    // Loads the existing file and changes only two pairs, so every other line, the Ports section
    // included, is written back as it was. A load problem is not reported, and an unreadable file
    // is replaced by one holding just these pairs.
    IniFile ini = IniFile::Load(path);
    ini.Set(kPortSection, kPortValue, Utf8FromCp1251(port));
    ini.Set(kSpeedSection, kSpeedValue, Utf8FromCp1251(speed));
    return ini.Save(path);
}

}  // namespace kvarn
