/*
 * Provides printf-style formatting into a string and a count of UTF-8 characters.
 */
#include "cli/Translation.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace kvarn::cli {

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // The first pass only measures. It uses up args, so the copy made before it feeds the second
    // pass.
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::vector<char> buffer(size_t(size > 0 ? size : 0) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    va_end(again);
    return buffer.data();
}

size_t Utf8Width(const std::string& text) {
    size_t n = 0;
    // Counts the bytes that are not continuation bytes (10xxxxxx). For example, "дом" is 6 bytes
    // and 3 characters.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace kvarn::cli
