// Windows-1251 text, the code page of the register and of the receipt files. Inside the core
// a text is a string of Windows-1251 bytes, one byte per character; these conversions are
// for the edges only (window, files, terminal).
#pragma once

#include <string>
#include <string_view>

namespace kvarn {

// A text of Windows-1251 bytes.
using Text = std::string;

// Windows-1251 to UTF-8; every byte has a character.
std::string Utf8FromCp1251(std::string_view cp1251);
// UTF-8 to Windows-1251; a character without a Windows-1251 code, and a malformed sequence,
// become "?".
Text Cp1251FromUtf8(std::string_view utf8);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);
// True when the bytes are well-formed UTF-8 and hold at least one non-ASCII character.
bool LooksLikeUtf8(std::string_view bytes);

// The Unicode code point of a Windows-1251 byte, and the byte of a code point (0 for none).
char32_t UnicodeOf(unsigned char byte);
unsigned char Cp1251Of(char32_t codePoint);

// Shorthand for the program's own texts, written in UTF-8 in the sources.
inline Text W(std::string_view utf8) {
    return Cp1251FromUtf8(utf8);
}

}  // namespace kvarn
