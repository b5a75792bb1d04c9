// Bytes as two-digit upper-case hexadecimal texts, and the conversions from text to numbers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "protocol/Cp1251.h"

namespace kvarn {

// A text that does not convert to a number. The message is the program's own, in
// Windows-1251: "'%s' is not a valid integer value".
class ConvertError : public std::runtime_error {
  public:
    explicit ConvertError(const Text& text);
};

// The message as the window shows it: a full stop is added when the last character sorts
// after ".".
Text WithFullStop(const Text& message);

std::string ByteHex(uint8_t byte);

// Hex text to a signed 32-bit number: "" is 0; otherwise "$" and one to eight hex digits
// (the "$" is added when missing); anything else throws ConvertError naming the text with its "$".
int32_t HEXStr2Int(const std::string& text);

// Hex text to a 64-bit number; a trailing "H" is dropped; any other character gives 0.
int64_t HexToInt(const std::string& text);

// A whole decimal number, optionally after blanks and a sign; anything else throws ConvertError.
int32_t StrToInt(const Text& text);

}  // namespace kvarn
