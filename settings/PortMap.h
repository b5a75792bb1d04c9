// The user's port map: the section "Ports" of the settings file maps COMn to a device
// ("COM3=/dev/ttyUSB0"). The program reads it and never writes it.
#pragma once

#include <map>
#include <string>

#include "serial/PortNames.h"
#include "settings/IniFile.h"

namespace kvarn {

// COMn names to devices, as the map says (absent keys keep the plain rule).
std::map<std::string, std::string> PortMapEntries(const IniFile& settings);

// The plain rule with the map's entries taking precedence for COM names.
PortResolver MapPortResolver(std::map<std::string, std::string> entries);

// The rule with the settings file's map as it stands now, read once: a search resolves every
// name from one reading. (No map on Windows, which names its ports itself.)
PortResolver PortMapNow(const std::string& settingsPath);

// The same with the map read from the settings file at each call, so an edit to the file
// applies at the next connect.
PortResolver SettingsPortResolver(std::string settingsPath);

}  // namespace kvarn
