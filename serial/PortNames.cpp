#include "serial/PortNames.h"

#include <cctype>
#include <map>

#include "serial/IniFile.h"

namespace kvarn {

namespace {

constexpr const char* kPortMapSection = "Ports";
constexpr const char* kDevicePrefix = "\\\\.\\";  // \\.\ as Windows writes device names

std::map<std::string, std::string>& Overrides() {
    static std::map<std::string, std::string> overrides;
    return overrides;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

std::optional<std::string> Resolve(const std::string& name, const IniFile* settings) {
    if (!name.empty() && name[0] == '/') return name;
    const int n = ComNumber(name);
    if (n <= 0) return std::nullopt;
    const std::string key = "COM" + std::to_string(n);
    if (auto it = Overrides().find(key); it != Overrides().end()) return it->second;
    if (settings) {
        if (auto mapped = settings->Get(kPortMapSection, key); mapped && !mapped->empty())
            return *mapped;
    }
    return "/dev/ttyS" + std::to_string(n - 1);
}

}  // namespace

int ComNumber(const std::string& name) {
    std::string rest = name;
    if (rest.rfind(kDevicePrefix, 0) == 0) rest = rest.substr(4);
    if (!StartsWithNoCase(rest, "COM")) return 0;
    rest = rest.substr(3);
    if (rest.empty() || rest.size() > 3 || rest[0] == '0') return 0;
    int n = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::optional<std::string> DeviceForPortName(const std::string& name, const IniFile& settings) {
    return Resolve(name, &settings);
}

std::optional<std::string> DeviceForPortName(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    const IniFile settings = IniFile::Load(SettingsPath());
    return Resolve(name, &settings);
}

void OverridePort(const std::string& comName, const std::string& device) {
    Overrides()["COM" + std::to_string(ComNumber(comName))] = device;
}

}  // namespace kvarn
