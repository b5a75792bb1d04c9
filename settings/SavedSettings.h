// The port and speed kept between runs in the settings file, sections "Comport" (value "1")
// and "Speed" (value "2"). The file's section "Ports" belongs to the user and is never written.
#pragma once

#include <optional>
#include <string>

#include "protocol/Cp1251.h"

namespace kvarn {

struct SavedSettings {
    std::optional<Text> port;  // absent: keep what the box shows
    std::optional<Text> speed;
};

// A missing, unreadable or garbled file gives no values; problem says why when it is not
// simply missing.
SavedSettings LoadSettings(const std::string& path, std::string* problem = nullptr);
// Returns an empty string on success, else what went wrong.
std::string SaveSettings(const std::string& path, const Text& port, const Text& speed);

}  // namespace kvarn
