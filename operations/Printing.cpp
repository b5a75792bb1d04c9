// "Печать", "Продвинуть документ" and "Отрезка чека": the memo printed line by line with its
// markup, paper feed and cut.
#include <algorithm>

#include "operations/Operations.h"
#include "operations/Texts.h"
#include "protocol/DeviceText.h"
#include "protocol/Frame.h"
#include "protocol/HexText.h"
#include "protocol/Messages.h"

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

// Feed: flags and a line count of 1..30; a count that is not a number is 1.
constexpr int kFeedMin = 1;
constexpr int kFeedMax = 30;

}  // namespace

void RegisterOperations::PlaceText(const Text& text, size_t limit, size_t from) {
    const size_t n = std::min({text.size(), limit, kFrameBufferSize - from});
    for (size_t i = 0; i < n; ++i)
        frameBuffer_[from + i] = uint8_t(kodirowka(static_cast<unsigned char>(text[i])));
}

void RegisterOperations::paste_tri_tire() {
    size_t k = kFrameBufferSize;
    for (size_t i = kTextPos; i < kFrameBufferSize; ++i)
        if (frameBuffer_[i] == kUnderscore) k = i;
    if (k == kFrameBufferSize) return;
    const uint8_t before = frameBuffer_[k - 1];
    const uint8_t after = k + 1 < kFrameBufferSize ? frameBuffer_[k + 1] : 0;
    if ((before == kBlank || before == kBlankToo) && (after & kDigitBits) == kDigitBits)
        frameBuffer_[k] = kThreeBars;
}

// Fills the frame buffer for one memo line; returns the number of bytes to send (check byte
// included), 0 when the layout has not been chosen yet.
size_t RegisterOperations::BuildLineFrame(const Text& line) {
    auto& f = frameBuffer_;
    f.fill(0);
    f[0] = ctl::STX;
    std::copy(kPassword.begin(), kPassword.end(), f.begin() + kPasswordPos);
    f[kFlagsPos] = kPrintFlags;

    const char kind = line.empty() ? '\0' : line[0];
    size_t size = 0;
    switch (kind) {
        case kBoldMark:
            f[kLengthPos] = uint8_t(layout_.BoldWidth + 6);
            f[kCommandPos] = cmd::PrintBold;
            PlaceText(line.substr(1), layout_.BoldWidth, kTextPos);
            paste_tri_tire();
            size = layout_.BoldFrameSize;
            break;
        case kBarMark:
            f[kLengthPos] = uint8_t(layout_.LineWidth + 6);
            f[kCommandPos] = cmd::PrintLine;
            for (size_t i = kTextPos; i < layout_.BarEnd && i < kFrameBufferSize; ++i)
                f[i] = kStripe;
            // Without a layout there is no bar and no place for its marks.
            if (layout_.BarMarkPos > kTextPos && size_t(layout_.BarMarkPos) + 1 < kFrameBufferSize)
                std::copy(std::begin(kStripeMarks), std::end(kStripeMarks),
                          f.begin() + layout_.BarMarkPos - 1);
            size = layout_.LineFrameSize;
            break;
        case kFontMark:
            f[kLengthPos] = kFontLength;
            f[kCommandPos] = cmd::PrintFont;
            f[kFontPos] = kFontNumber;
            PlaceText(line.substr(1), layout_.BoldWidth, kFontTextPos);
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
            f[kLengthPos] = uint8_t(layout_.LineWidth + 6);
            f[kCommandPos] = cmd::PrintLine;
            PlaceText(line, layout_.LineWidth, kTextPos);
            paste_tri_tire();
            size = layout_.LineFrameSize;
            break;
    }
    if (size > 0) f[size - 1] = CheckByte(f, size - 1);
    return size;
}

void RegisterOperations::Button18Click() {
    const int lines = op_.PrintLineCount();
    if (lines == 0) {
        op_.ShowError(msg::kNoText);
        return;
    }
    for (int i = 0; i < lines; ++i) {
        link_.Zapros();  // lets the window breathe; the line goes out whatever the reply
        // The memo may have been edited meanwhile: a line is read when its turn comes.
        const Text line = i < op_.PrintLineCount() ? op_.PrintLine(i) : Text();
        const size_t size = BuildLineFrame(line);
        link_.SendFrame(std::span(frameBuffer_.data(), size));
        Exchange();
    }
}

void RegisterOperations::Button42Click() {
    op_.SetPanel(1, msg::kWaitReply);
    int count = kFeedMin;
    try {
        count = StrToInt(op_.FieldText(Field::FeedLines));
    } catch (const ConvertError&) {
        count = kFeedMin;  // the spin box takes a text that is not a number as its minimum
    }
    count = std::clamp(count, kFeedMin, kFeedMax);
    const auto frame = BuildFrame(cmd::Feed, {kPrintFlags, uint8_t(count)});
    std::copy(frame.begin(), frame.end(), frameBuffer_.begin());
    link_.SendFrame(frame);
    Exchange();
}

void RegisterOperations::Button6Click() {
    op_.SetPanel(1, msg::kWaitReply);
    Otrezka();
}

void RegisterOperations::Otrezka() {
    link_.SendFrame(kCutFrame);
    Exchange();
}

}  // namespace kvarn
