// The register's text bytes: one received byte decodes to one character, and a character of
// the operator's text goes to the register as its own Windows-1251 code.
#pragma once

#include <cstdint>
#include <span>

#include "protocol/Cp1251.h"

namespace kvarn {

// The decoded character as its Windows-1251 byte; never empty.
char DecodeDeviceText(uint8_t byte);
// Bytes of the register's text decoded, trailing blanks dropped.
Text DeviceTextOf(std::span<const uint8_t> bytes);

inline uint8_t EncodeDeviceText(char c) {
    return static_cast<uint8_t>(c);
}

}  // namespace kvarn
