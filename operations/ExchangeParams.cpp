// Reading and setting the register's own exchange parameters: baud rate and timeout.
#include "operations/Operations.h"
#include "protocol/Frame.h"
#include "protocol/HexText.h"
#include "protocol/Messages.h"

namespace kvarn {

namespace {

// The timeout byte: 0..150 is the value itself, 151..249 count in steps of 150 from 300 up to
// 15000, 250 and above mean nothing.
constexpr int kDirectMax = 150;
constexpr int kStep = 150;
constexpr int kScaledMaxByte = 249;
constexpr int kScaledMaxValue = 15000;
constexpr int kFallbackByte = 100;  // an empty or too large text

// Characters of the read answer's hex text (0-based): the code's lower digit, the timeout byte.
constexpr size_t kSpeedDigitAt = 11;
constexpr size_t kTimeoutAt = 12;
constexpr size_t kMinAnswerChars = 14;

}  // namespace

Text TimeoutText(int b) {
    if (b <= kDirectMax) return std::to_string(b);
    if (b <= kScaledMaxByte) return std::to_string((b - kDirectMax) * kStep + kStep);
    return {};
}

int TimeoutByte(const Text& text) {
    if (text.empty()) return kFallbackByte;
    const int n = StrToInt(text);
    if (n <= kDirectMax) return n;
    if (n < kScaledMaxValue) return (n - kStep) / kStep + kDirectMax;
    // 15000 is what the byte 249 reads back as, so setting it again gives 249.
    if (n == kScaledMaxValue) return kScaledMaxByte;
    return kFallbackByte;
}

void RegisterOperations::Button38Click() {
    op_.SetPanel(1, msg::kWaitReply);
    link_.SendFrame(kReadParamsFrame);
    Exchange();
    if (link_.CommandFailed) return;
    const std::string& hex = link_.AnswerHex;
    // A successful answer without both data bytes has nothing to show: leave the fields.
    if (hex.size() < kMinAnswerChars) return;
    // Only the lower digit of the speed code counts, read as a decimal digit.
    const char digit = hex[kSpeedDigitAt];
    if (digit < '0' || digit > '9') throw ConvertError(Text(1, digit));
    const int timeoutByte = HEXStr2Int(hex.substr(kTimeoutAt, 2));
    op_.SetItemIndex(Field::ParamSpeed, digit - '0');
    op_.SetFieldText(Field::Timeout, TimeoutText(timeoutByte));
}

void RegisterOperations::Button37Click() {
    op_.SetPanel(1, msg::kWaitReply);
    const int code = op_.ItemIndex(Field::ParamSpeed);
    const int timeoutByte = TimeoutByte(op_.FieldText(Field::Timeout));
    link_.SendFrame(
        BuildFrame(cmd::SetParams, {0x00, uint8_t(code & 0xFF), uint8_t(timeoutByte & 0xFF)}));
    Exchange();
    if (!link_.CommandFailed) op_.SetItemIndex(Field::Speed, code);
}

}  // namespace kvarn
