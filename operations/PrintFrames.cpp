#include "operations/PrintFrames.h"

#include <algorithm>
#include <array>

#include "protocol/DeviceText.h"
#include "protocol/Frame.h"

namespace kvarn {

namespace {

// The first character of a line chooses its kind; anything else is a plain line.
constexpr char kBoldMark = '!';
constexpr char kBarMark = '?';
constexpr char kFontMark = '%';
constexpr char kRuleMark = '$';

constexpr uint8_t kPrintFlags = 0x02;
constexpr size_t kFlagsPos = kDataPos;  // 7
constexpr size_t kTextPos = 8;          // text field of plain, bold and bar lines
constexpr size_t kFontPos = 8;          // font number of font and rule lines
constexpr size_t kFontTextPos = 9;
constexpr uint8_t kLengthOverText = 6;  // command, password, flags

// Font line: length 2Fh, font 4, 40-byte field, 50 bytes sent.
constexpr uint8_t kFontLength = 0x2F;
constexpr uint8_t kFontNumber = 0x04;
constexpr size_t kFontFrameSize = 50;
// Rule line: length 40h, font 5, 57 dashes, 67 bytes sent.
constexpr uint8_t kRuleLength = 0x40;
constexpr uint8_t kRuleFont = 0x05;
constexpr size_t kRuleDashes = 57;
constexpr size_t kRuleFrameSize = 67;
constexpr uint8_t kDash = 0x2D;

// Register glyphs.
constexpr uint8_t kStripe = 0x9A;
constexpr uint8_t kStripeMarks[3] = {0x9C, 0x9D, 0x9E};
constexpr uint8_t kThreeBars = 0x8A;
constexpr uint8_t kUnderscore = 0x5F;
constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kBlankToo = 0xDB;  // counts like a blank before an amount
constexpr uint8_t kDigitBits = 0x30;

using Buffer = std::array<uint8_t, kPrintBufferSize>;

void PlaceText(Buffer& f, const Text& text, size_t limit, size_t from) {
    const size_t n = std::min({text.size(), limit, kPrintBufferSize - from});
    for (size_t i = 0; i < n; ++i) f[from + i] = EncodeDeviceText(text[i]);
}

}  // namespace

void ThreeBarSign(std::span<uint8_t> f) {
    size_t k = f.size();
    for (size_t i = kTextPos; i < f.size(); ++i)
        if (f[i] == kUnderscore) k = i;
    if (k == f.size()) return;
    const uint8_t before = f[k - 1];
    const uint8_t after = k + 1 < f.size() ? f[k + 1] : 0;
    if ((before == kBlank || before == kBlankToo) && (after & kDigitBits) == kDigitBits)
        f[k] = kThreeBars;
}

std::vector<uint8_t> PrintLineFrame(const Text& line, const PrintLayout& layout) {
    Buffer f{};
    f[0] = ctl::STX;
    std::copy(kPassword.begin(), kPassword.end(), f.begin() + kPasswordPos);
    f[kFlagsPos] = kPrintFlags;

    const char kind = line.empty() ? '\0' : line[0];
    size_t size = 0;
    switch (kind) {
        case kBoldMark:
            f[kLengthPos] = uint8_t(layout.BoldWidth + kLengthOverText);
            f[kCommandPos] = cmd::PrintBold;
            PlaceText(f, line.substr(1), layout.BoldWidth, kTextPos);
            ThreeBarSign(f);
            size = layout.BoldFrameSize;
            break;
        case kBarMark:
            f[kLengthPos] = uint8_t(layout.LineWidth + kLengthOverText);
            f[kCommandPos] = cmd::PrintLine;
            for (size_t i = kTextPos; i < layout.BarEnd && i < kPrintBufferSize; ++i)
                f[i] = kStripe;
            // Without a layout there is no bar and no place for its marks.
            if (layout.BarMarkPos > kTextPos && size_t(layout.BarMarkPos) + 1 < kPrintBufferSize)
                std::copy(std::begin(kStripeMarks), std::end(kStripeMarks),
                          f.begin() + layout.BarMarkPos - 1);
            size = layout.LineFrameSize;
            break;
        case kFontMark:
            f[kLengthPos] = kFontLength;
            f[kCommandPos] = cmd::PrintFont;
            f[kFontPos] = kFontNumber;
            PlaceText(f, line.substr(1), layout.BoldWidth, kFontTextPos);
            size = kFontFrameSize;
            break;
        case kRuleMark:
            f[kLengthPos] = kRuleLength;
            f[kCommandPos] = cmd::PrintFont;
            f[kFontPos] = kRuleFont;
            std::fill_n(f.begin() + kFontTextPos, kRuleDashes, kDash);
            size = kRuleFrameSize;
            break;
        default:
            f[kLengthPos] = uint8_t(layout.LineWidth + kLengthOverText);
            f[kCommandPos] = cmd::PrintLine;
            PlaceText(f, line, layout.LineWidth, kTextPos);
            ThreeBarSign(f);
            size = layout.LineFrameSize;
            break;
    }
    size = std::min(size, kPrintBufferSize);
    if (size > 0) f[size - 1] = CheckByte(f, size - 1);
    return std::vector<uint8_t>(f.begin(), f.begin() + long(size));
}

namespace {

// What a line's kind puts on the paper: its mark takes markLength characters of the memo; its
// text, when it prints any, holds up to the layout's width for the kind; the stripe of a bar
// line spans the plain width from its mark on.
struct KindOfLine {
    size_t markLength;
    size_t width;
    bool printsText;
};

KindOfLine KindOf(const Text& line, const PrintLayout& layout) {
    switch (line.empty() ? '\0' : line[0]) {
        case kBoldMark:
        case kFontMark:
            return {1, layout.BoldWidth, true};
        case kBarMark:
            return {0, layout.LineWidth, false};
        case kRuleMark:
            return {1, 0, false};
        default:
            return {0, layout.LineWidth, true};
    }
}

}  // namespace

size_t PrintableWidth(const Text& line, const PrintLayout& layout) {
    return KindOf(line, layout).width;
}

Text PrintedText(const Text& line) {
    const KindOfLine kind = KindOf(line, PrintLayout{});
    return kind.printsText ? line.substr(kind.markLength) : Text();
}

std::optional<size_t> FirstColumnPastPaper(const Text& line, const PrintLayout& layout) {
    const KindOfLine kind = KindOf(line, layout);
    const size_t end = kind.markLength + kind.width;
    if (line.size() <= end) return std::nullopt;
    return end;
}

std::vector<uint8_t> FeedFrame(int lines) {
    const int count = std::clamp(lines, kFeedLines.min, kFeedLines.max);
    return BuildFrame(cmd::Feed, {kPrintFlags, uint8_t(count)});
}

}  // namespace kvarn
