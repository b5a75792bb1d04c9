// The port names and speeds that the program offers: the port box, the speed boxes, the
// search, and the register's exchange-speed codes (the code is the index in the list).
#pragma once

#include <optional>
#include <vector>

#include "protocol/Cp1251.h"

namespace kvarn {

inline const std::vector<Text> kComPortNames = {"COM1", "COM2", "COM3", "COM4", "COM5",
                                                "COM6", "COM7", "COM8", "COM9"};
inline const std::vector<Text> kLineSpeeds = {"2400",  "4800",  "9600",  "19200",
                                              "38400", "57600", "115200"};

// The register's speed code of a speed text, none for a text not in the list.
std::optional<uint8_t> SpeedCodeOf(const Text& speed);
// The speed text of a code, none for a code outside the list.
std::optional<Text> SpeedOfCode(int code);

}  // namespace kvarn
