/*
 * Builds the settings file path from the environment, falling back to the current folder when the
 * variables are missing.
 */
#include "settings/SettingsPath.h"

#include <cstdlib>

namespace kvarn {

namespace {
constexpr const char* kFileName = "Kvarn_print.ini";
}

std::string SettingsPath() {
#ifdef _WIN32
    const char* appData = std::getenv("APPDATA");
    return std::string(appData && *appData ? appData : ".") + "\\" + kFileName;
#else
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string dir;
    // XDG_CONFIG_HOME counts only when it is an absolute path; an empty or relative value falls
    // back to $HOME/.config, or to ./.config without HOME.
    if (xdg && *xdg == '/') {
        dir = xdg;
    } else {
        const char* home = std::getenv("HOME");
        dir = std::string(home ? home : ".") + "/.config";
    }
    return dir + "/" + kFileName;
#endif
}

}  // namespace kvarn
