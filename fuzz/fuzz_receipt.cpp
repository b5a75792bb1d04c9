// Decoding a receipt file's bytes into the memo's Windows-1251 text. The text never grows
// beyond the input; Windows-1251 input stands as it is; UTF-8 input comes back character for
// character, a character Windows-1251 lacks as "?".
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "fuzz/Require.h"
#include "operations/ReceiptFile.h"
#include "protocol/Cp1251.h"

namespace {

// Each Windows-1251 byte by its character in UTF-8.
const std::map<std::string, char>& ByUtf8() {
    static const auto table = [] {
        std::map<std::string, char> m;
        for (int b = 0; b < 256; ++b) m[kvarn::Utf8FromCp1251(std::string(1, char(b)))] = char(b);
        return m;
    }();
    return table;
}

bool IsLeadByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    const kvarn::Text out = kvarn::DecodeReceipt(in);
    REQUIRE(out.size() <= in.size());
    // Every byte of the text is a Windows-1251 character that survives the trip to Unicode.
    REQUIRE(kvarn::Cp1251FromUtf8(kvarn::Utf8FromCp1251(out)) == out);

    const bool bom = in.rfind("\xEF\xBB\xBF", 0) == 0;
    const std::string utf8 = bom ? in.substr(3) : in;
    if (!bom && !kvarn::LooksLikeUtf8(in)) {
        REQUIRE(out == in);
        return 0;
    }
    if (!kvarn::IsValidUtf8(utf8)) return 0;
    // Valid UTF-8: one byte per character, that character's byte or "?" when it has none.
    size_t chars = 0;
    for (size_t i = 0; i < utf8.size();) {
        size_t end = i + 1;
        while (end < utf8.size() && !IsLeadByte(utf8[end])) ++end;
        const std::string ch = utf8.substr(i, end - i);
        REQUIRE(chars < out.size());
        const auto it = ByUtf8().find(ch);
        REQUIRE(out[chars] == (it == ByUtf8().end() ? '?' : it->second));
        ++chars;
        i = end;
    }
    REQUIRE(chars == out.size());
    return 0;
}
