// The ports the program offers: COM1 .. COM9, then the serial ports this machine has, each by
// its device path.
#pragma once

#include <vector>

#include "protocol/Cp1251.h"

namespace kvarn {

std::vector<Text> OfferedPorts();

}  // namespace kvarn
