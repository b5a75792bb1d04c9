/*
 * Turns operator-typed port names into devices to open: direct names (paths, network schemes) pass
 * through unchanged, COM names are parsed to a number and mapped per platform, and anything else
 * yields nothing.
 */
#include "serial/PortNames.h"

#include <cctype>

#include "serial/NetAddress.h"

namespace kvarn {

namespace {

constexpr const char* kDevicePrefix = "\\\\.\\";  // \\.\ as Windows writes device names

}  // namespace

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::string DefaultDeviceForCom(int number) {
#ifdef _WIN32
    return kDevicePrefix + std::string("COM") + std::to_string(number);
#else
    // Numbering is shifted by one, so COM3 becomes /dev/ttyS2.
    return "/dev/ttyS" + std::to_string(number - 1);
#endif
}

bool IsDirectDeviceName(const std::string& name) {
    if (!name.empty() && name[0] == '/') return true;
    return NetSchemeOf(name).has_value();
}

int ComNumber(const std::string& name) {
    std::string rest = name;
    // The four-character prefix must match exactly, while "COM" below may be in any case.
    if (rest.rfind(kDevicePrefix, 0) == 0) rest = rest.substr(4);
    if (!StartsWithNoCase(rest, "COM")) return 0;
    rest = rest.substr(3);
    // Empty, over three digits or a leading zero is refused, so numbers run 1 to 999 and "COM03"
    // is not COM3.
    if (rest.empty() || rest.size() > 3 || rest[0] == '0') return 0;
    int n = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::optional<std::string> DefaultDeviceForPortName(const std::string& name) {
    if (IsDirectDeviceName(name)) return name;
    const int n = ComNumber(name);
    if (n <= 0) return std::nullopt;
    return DefaultDeviceForCom(n);
}

}  // namespace kvarn
