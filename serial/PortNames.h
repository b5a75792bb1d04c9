// Port names as the operator types them ("COM3", "\\.\COM3") mapped to device paths.
#pragma once

#include <optional>
#include <string>

namespace kvarn {

class IniFile;

// "COMn" and "\\.\COMn" go through the section "Ports" of the settings (key "COMn"), else to
// /dev/ttyS(n-1); a name starting with "/" is a device path as it stands; anything else
// maps to nothing.
std::optional<std::string> DeviceForPortName(const std::string& name, const IniFile& settings);

// The same, with the port map read from the settings file now, and with the run's own
// overrides (demo mode) taking precedence over it.
std::optional<std::string> DeviceForPortName(const std::string& name);

// For this process only: make "COMn" name the given device. The settings stay untouched.
void OverridePort(const std::string& comName, const std::string& device);

// The COM number of a name, 0 when it is not a COM name.
int ComNumber(const std::string& name);

}  // namespace kvarn
