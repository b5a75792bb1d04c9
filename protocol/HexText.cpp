/*
 * Converts between bytes, hex texts and decimal texts, throwing ConvertError where a text cannot
 * become a number.
 */
#include "protocol/HexText.h"

#include <cctype>
#include <limits>

namespace kvarn {

namespace {

// Gives the digit's value 0..15, or -1 for any other character; both hex parsers rely on this.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

ConvertError::ConvertError(const Text& text)
    : std::runtime_error("'" + text + "' is not a valid integer value") {}

Text WithFullStop(const Text& message) {
    // The comparison is on unsigned char, so a Windows-1251 letter above 0x7F gets a stop too:
    // "abc" becomes "abc.", while "abc." and "x!" stay as they are.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

std::string ByteHex(uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

int32_t HEXStr2Int(const std::string& text) {
    if (text.empty()) return 0;
    // "FF" becomes "$FF"; a lone "$" leaves no digits and throws.
    const std::string withDollar = text[0] == '$' ? text : "$" + text;
    const std::string digits = withDollar.substr(1);
    if (digits.empty() || digits.size() > 8) throw ConvertError(withDollar);
    uint32_t value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) throw ConvertError(withDollar);
        // Eight digits fill 32 bits exactly, so "$FFFFFFFF" returns -1.
        value = value << 4 | uint32_t(d);
    }
    return static_cast<int32_t>(value);
}

int64_t HexToInt(const std::string& text) {
    std::string s;
    for (char c : text) s += char(std::toupper(static_cast<unsigned char>(c)));
    if (!s.empty() && s.back() == 'H') s.pop_back();
    uint64_t value = 0;
    for (char c : s) {
        const int d = HexDigit(c);
        // An empty text or a lone "H" gives 0, and lower-case digits are accepted because the text
        // was upper-cased first.
        if (d < 0) return 0;
        value = value * 16 + uint64_t(d);
    }
    return static_cast<int64_t>(value);
}

int32_t StrToInt(const Text& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // An empty text, blanks only, or a sign alone throws; so does any trailing blank.
    if (i == text.size()) throw ConvertError(text);
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') throw ConvertError(text);
        value = value * 10 + (text[i] - '0');
        // The limit lets 2147483648 through so that "-2147483648" parses; the positive form is
        // rejected after the sign is applied.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) throw ConvertError(text);
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int32_t>::max()) throw ConvertError(text);
    return static_cast<int32_t>(value);
}

}  // namespace kvarn
