// Port names as the operator types them ("COM3", "\\.\COM3", "/dev/ttyUSB0") and the rule
// that turns one into a device for the line to open.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kvarn {

// A name to the device it means, or nothing when it means none. The line's owner chooses the
// rule: the plain one below, or one that also reads the user's port map.
using PortResolver = std::function<std::optional<std::string>(const std::string& name)>;

// What a COM number maps to when the user has not said otherwise.
std::string DefaultDeviceForCom(int number);

// Names that stand for themselves: a device path ("/...") or a network port ("tcp://...",
// "rfc2217://...").
bool IsDirectDeviceName(const std::string& name);

// The plain rule: a direct name as it stands, "COMn" and "\\.\COMn" to DefaultDeviceForCom(n),
// anything else to nothing.
std::optional<std::string> DefaultDeviceForPortName(const std::string& name);

// Whether a name begins with prefix, letters in either case.
bool StartsWithNoCase(const std::string& s, const std::string& prefix);

// The COM number of a name, 0 when it is not a COM name.
int ComNumber(const std::string& name);

}  // namespace kvarn
