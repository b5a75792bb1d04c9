// The register's result codes and their messages.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/Cp1251.h"

namespace kvarn {

// The message for a two-digit upper-case code; the default message for any other text.
const Text& ResultMessage(const std::string& code);
// The message for a result code byte.
const Text& ResultMessage(uint8_t code);

// Every code of the table in its order, for tests and listings.
size_t ResultCodeCount();
const std::string& ResultCodeAt(size_t index);

}  // namespace kvarn
