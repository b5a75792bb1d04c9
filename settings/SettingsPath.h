// Where the settings file lives.
#pragma once

#include <string>

namespace kvarn {

// $XDG_CONFIG_HOME/Kvarn_print.ini, or ~/.config/Kvarn_print.ini when it is unset
// (%APPDATA%\Kvarn_print.ini on Windows).
std::string SettingsPath();

}  // namespace kvarn
