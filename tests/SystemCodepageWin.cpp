/*
 * Converts one byte from code page 1251 to UTF-16, then to UTF-8; MB_ERR_INVALID_CHARS makes a
 * byte without a character fail, giving an empty string.
 */
#include <windows.h>

#include "tests/SystemCodepage.h"

namespace kvarn::test {

namespace {
constexpr UINT kWindows1251 = 1251;
}

std::string SystemCp1251ToUtf8(unsigned char byte) {
    const char in = char(byte);
    wchar_t wide[4] = {};
    const int n = MultiByteToWideChar(kWindows1251, MB_ERR_INVALID_CHARS, &in, 1, wide, 4);
    if (n <= 0) return {};
    char out[8] = {};
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide, n, out, sizeof out, nullptr, nullptr);
    return m <= 0 ? std::string() : std::string(out, size_t(m));
}

}  // namespace kvarn::test
