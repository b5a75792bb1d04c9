/*
 * Turns the settings file's "Ports" section into a resolver from port names to devices that is
 * consulted before the plain rule, either from one reading of the file or from a fresh reading at
 * each call.
 */
#include "settings/PortMap.h"

namespace kvarn {

namespace {
constexpr const char* kPortMapSection = "Ports";
constexpr int kMaxComNumber = 256;
}  // namespace

std::map<std::string, std::string> PortMapEntries(const IniFile& settings) {
    std::map<std::string, std::string> entries;
    for (const auto& [key, value] : settings.Pairs(kPortMapSection)) {
        // Keys are stored as "COM" plus their ComNumber, so two keys with the same number collapse
        // into one entry. Numbers outside 1 to 256 and empty values are ignored.
        const int n = ComNumber(key);
        if (n > 0 && n <= kMaxComNumber && !value.empty())
            entries.emplace("COM" + std::to_string(n), value);  // the first one counts
    }
    return entries;
}

PortResolver MapPortResolver(std::map<std::string, std::string> entries) {
    return [entries = std::move(entries)](const std::string& name) -> std::optional<std::string> {
        // Only names with a positive ComNumber look in the map. Any other name, or an unmapped
        // number, falls through to DefaultDeviceForPortName.
        if (const int n = ComNumber(name); n > 0)
            if (const auto it = entries.find("COM" + std::to_string(n)); it != entries.end())
                return it->second;
        return DefaultDeviceForPortName(name);
    };
}

PortResolver PortMapNow(const std::string& settingsPath) {
#ifdef _WIN32
    // Windows names its ports COMn itself: there is nothing to map.
    (void)settingsPath;
    return DefaultDeviceForPortName;
#else
    return MapPortResolver(PortMapEntries(IniFile::Load(settingsPath)));
#endif
}

PortResolver SettingsPortResolver(std::string settingsPath) {
    return [path = std::move(settingsPath)](const std::string& name) {
        // Direct device names skip the file altogether; any other name makes the file be read
        // again for this one lookup.
        if (IsDirectDeviceName(name)) return DefaultDeviceForPortName(name);
        return PortMapNow(path)(name);
    };
}

}  // namespace kvarn
