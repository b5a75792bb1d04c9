/*
 * Converts between Windows-1251 bytes and Unicode. Bytes below 80h are ASCII, 80h..BFh come from a
 * table, and C0h..FFh run in order from U+0410. The reverse map is built from the same mapping, so
 * both directions agree for every byte. NextCodePoint reads UTF-8 and rejects overlong, surrogate
 * and out-of-range sequences; conversion, validation and detection all go through it.
 */
#include "protocol/Cp1251.h"

#include <unordered_map>

namespace kvarn {

namespace {

// Code points of the bytes 80h..FFh. 98h has no character in Windows-1251; it maps to the C1
// control U+0098 so that every byte survives a round trip.
constexpr char32_t kUpperHalf[128] = {
    // 80h
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F,
    // 90h
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A,
    0x045A, 0x045C, 0x045B, 0x045F,
    // A0h
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407,
    // B0h
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457,
    // C0h..FFh: А..я follow below
};

char32_t Upper(unsigned i) {
    // The upper indexes are computed rather than stored; for example, byte E0h gives index 96, and
    // U+0410+32 = U+0430.
    return i < 64 ? kUpperHalf[i] : char32_t(0x0410 + (i - 64));
}

const std::unordered_map<char32_t, unsigned char>& Reverse() {
    static const auto table = [] {
        std::unordered_map<char32_t, unsigned char> m;
        // The map is built on the first call and kept afterwards; it holds only the upper half
        // because Cp1251Of handles ASCII before looking anything up.
        for (unsigned i = 0; i < 128; ++i) m[Upper(i)] = static_cast<unsigned char>(0x80 + i);
        return m;
    }();
    return table;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at i; returns false for a malformed one (i then skips a byte).
bool NextCodePoint(std::string_view s, size_t& i, char32_t& c) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra;
    char32_t min;
    if (b < 0x80) {
        c = b;
        ++i;
        return true;
    } else if ((b & 0xE0) == 0xC0) {
        extra = 1, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, c = b & 0x07, min = 0x10000;
    } else {
        ++i;
        return false;
    }
    // The last continuation byte sits at i+extra, so a sequence cut short by the end of the text
    // fails and skips one byte.
    if (i + size_t(extra) >= s.size()) {
        ++i;
        return false;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        c = (c << 6) | (cb & 0x3F);
    }
    // For example, C0h 80h decodes to 0, which is below min 80h and is refused as overlong.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += size_t(extra) + 1;
    return true;
}

}  // namespace

char32_t UnicodeOf(unsigned char byte) {
    return byte < 0x80 ? byte : Upper(byte - 0x80u);
}

unsigned char Cp1251Of(char32_t c) {
    if (c < 0x80) return static_cast<unsigned char>(c);
    const auto it = Reverse().find(c);
    // 0 means "no byte"; Cp1251FromUtf8 tells this apart from a real U+0000 by also checking c.
    return it == Reverse().end() ? 0 : it->second;
}

std::string Utf8FromCp1251(std::string_view cp1251) {
    std::string out;
    out.reserve(cp1251.size() * 2);
    for (char ch : cp1251) AppendUtf8(out, UnicodeOf(static_cast<unsigned char>(ch)));
    return out;
}

Text Cp1251FromUtf8(std::string_view utf8) {
    Text out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        if (!NextCodePoint(utf8, i, c)) {
            out += '?';
            continue;
        }
        const unsigned char b = Cp1251Of(c);
        out += (b == 0 && c != 0) ? '?' : char(b);
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        char32_t c;
        if (!NextCodePoint(bytes, i, c)) return false;
    }
    return true;
}

bool LooksLikeUtf8(std::string_view bytes) {
    bool nonAscii = false;
    for (char ch : bytes) nonAscii |= static_cast<unsigned char>(ch) >= 0x80;
    // Pure ASCII reads the same under either encoding, so it reports false.
    return nonAscii && IsValidUtf8(bytes);
}

}  // namespace kvarn
