// Reading and setting the register's own exchange parameters: speed and timeout.
#include "operations/InputError.h"
#include "operations/RegisterService.h"
#include "operations/Texts.h"
#include "protocol/Frame.h"
#include "protocol/HexText.h"
#include "protocol/LineSpeeds.h"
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

// Only the lower digit of the speed code counts.
constexpr uint8_t kSpeedDigitMask = 0x0F;

}  // namespace

Text TimeoutText(int b) {
    if (b <= kDirectMax) return std::to_string(b);
    if (b <= kScaledMaxByte) return std::to_string((b - kDirectMax) * kStep + kStep);
    return {};
}

int TimeoutByte(const Text& text) {
    if (text.empty()) return kFallbackByte;
    const int n = StrToInt(text);
    if (n < 0) throw InputError(msg::kBadTimeout + " \"" + text + "\"");
    if (n <= kDirectMax) return n;
    if (n < kScaledMaxValue) return (n - kStep) / kStep + kDirectMax;
    // 15000 is what the byte 249 reads back as, so setting it again gives 249.
    if (n == kScaledMaxValue) return kScaledMaxByte;
    return kFallbackByte;
}

ParamsOutcome RegisterService::ReadExchangeParams() {
    op_.ShowProgress(msg::kWaitReply);
    ParamsOutcome out;
    out.reply = link_.Run(kReadParamsFrame);
    // A successful answer without both data bytes has nothing to show: the fields stay.
    if (!out.reply.Ok() || out.reply.data.size() < 2) return out;
    out.params = ExchangeParams{uint8_t(out.reply.data[0] & kSpeedDigitMask), out.reply.data[1]};
    op_.ShowExchangeParams(SpeedOfCode(out.params->speedCode),
                           TimeoutText(out.params->timeoutByte));
    return out;
}

Reply RegisterService::SetExchangeParams(const Text& speed, const Text& timeout) {
    const auto code = SpeedCodeOf(speed);
    if (!code) throw InputError(msg::kSpeedNotInList + " \"" + speed + "\"");
    const int timeoutByte = TimeoutByte(timeout);
    op_.ShowProgress(msg::kWaitReply);
    const Reply reply = link_.Run(BuildFrame(cmd::SetParams, {0x00, *code, uint8_t(timeoutByte)}));
    if (reply.Ok()) op_.ShowLineSpeed(speed);
    return reply;
}

}  // namespace kvarn
