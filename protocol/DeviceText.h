// The register's text bytes: kodir decodes one received byte to one character, kodirowka
// gives the code that the register gets for a character of the operator's text.
#pragma once

#include <cstdint>

namespace kvarn {

// The decoded character as its Windows-1251 byte; never empty.
char kodir(uint8_t byte);

inline int kodirowka(int code) {
    return code;
}

}  // namespace kvarn
