/*
 * Maps each register byte to a displayable Windows-1251 byte, with anything unlisted becoming a
 * blank, then trims trailing blanks.
 */
#include "protocol/DeviceText.h"

namespace kvarn {

namespace {
constexpr char kBlank = ' ';
constexpr char kGrave = '`';
constexpr uint8_t kNumeroSign = 0xB9;  // "№"
}  // namespace

char DecodeDeviceText(uint8_t b) {
    if (b == 0x27 || b == 0x60) return kGrave;
    if ((b >= 0x20 && b <= 0x5F) || (b >= 0x61 && b <= 0x7A)) return char(b);
    if (b == kNumeroSign || b >= 0xC0) return char(b);
    return kBlank;
}

Text DeviceTextOf(std::span<const uint8_t> bytes) {
    Text text;
    for (uint8_t b : bytes) text += DecodeDeviceText(b);
    // When every byte is a blank, npos+1 wraps to 0 and the text is emptied.
    text.erase(text.find_last_not_of(kBlank) + 1);
    return text;
}

}  // namespace kvarn
