// "Получить состояние ФР": the status command and its six lines.
#include "operations/DateTimeText.h"
#include "operations/RegisterService.h"
#include "operations/Texts.h"
#include "protocol/Frame.h"
#include "protocol/HexText.h"
#include "protocol/Messages.h"

namespace kvarn {

namespace {

// Data bytes of the status answer (after the command and result codes).
constexpr size_t kModeAt = 13, kSubModeAt = 14, kDayAt = 23, kMonthAt = 24, kYearAt = 25,
                 kHourAt = 26, kMinuteAt = 27, kSerialAt = 30, kTaxpayerAt = 40;
constexpr size_t kSerialBytes = 4, kTaxpayerBytes = 6;
constexpr size_t kMinDataBytes = kTaxpayerAt + kTaxpayerBytes;

// A little-endian field.
uint64_t Field(const std::vector<uint8_t>& data, size_t at, size_t bytes) {
    uint64_t v = 0;
    for (size_t i = bytes; i-- > 0;) v = (v << 8) | data[at + i];
    return v;
}

Text Lookup(const msg::CodeTable& table, uint8_t code) {
    const std::string hex = ByteHex(code);
    for (const auto& [c, text] : table)
        if (c == hex) return text;
    return hex;
}

}  // namespace

std::optional<StatusReport> ParseStatus(const std::vector<uint8_t>& data) {
    if (data.size() < kMinDataBytes) return std::nullopt;
    StatusReport r;
    r.mode = data[kModeAt];
    r.subMode = data[kSubModeAt];
    r.day = data[kDayAt];
    r.month = data[kMonthAt];
    r.year = data[kYearAt];
    r.hour = data[kHourAt];
    r.minute = data[kMinuteAt];
    // Shown as a signed 32-bit number, as the register's tools always did.
    r.serial = static_cast<int32_t>(uint32_t(Field(data, kSerialAt, kSerialBytes)));
    const uint64_t taxpayer = Field(data, kTaxpayerAt, kTaxpayerBytes);
    if (taxpayer != (uint64_t(1) << (8 * kTaxpayerBytes)) - 1) r.taxpayer = taxpayer;
    return r;
}

std::vector<Text> StatusLines(const StatusReport& r) {
    const Text date =
        TwoDigitText(r.day) + "." + TwoDigitText(r.month) + "." + TwoDigitText(r.year);
    const Text time = TwoDigitText(r.hour) + "-" + TwoDigitText(r.minute);
    return {
        msg::kModeLabel + Lookup(msg::kModes, r.mode),
        msg::kSubModeLabel + Lookup(msg::kSubModes, r.subMode),
        msg::kDateLabel + date,
        msg::kTimeLabel + time,
        msg::kSerialLabel + std::to_string(r.serial),
        msg::kTaxpayerLabel + (r.taxpayer ? std::to_string(*r.taxpayer) : msg::kTaxpayerMissing),
    };
}

StatusOutcome RegisterService::QueryStatus() {
    op_.ShowProgress(msg::kWaitReply);
    op_.ClearStatusLines();
    StatusOutcome out;
    out.reply = link_.Run(kStatusFrame);
    // The lines stand whenever the register sent them, whatever its result code.
    if (out.reply.Whole()) out.report = ParseStatus(out.reply.data);
    op_.ShowStatusLines(out.report ? StatusLines(*out.report)
                                   : std::vector<Text>{msg::kNoStatusReply});
    return out;
}

}  // namespace kvarn
