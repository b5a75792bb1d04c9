// "Получить состояние ФР": the status command and its six lines in the status memo.
#include <string>

#include "operations/Operations.h"
#include "operations/Texts.h"
#include "protocol/Frame.h"
#include "protocol/HexText.h"
#include "protocol/Messages.h"

namespace kvarn {

namespace {

// Fields of the status answer as 1-based character positions in the answer's hex text.
constexpr size_t kMinAnswerChars = 102;
constexpr size_t kModeAt = 37, kSubModeAt = 39, kDayAt = 57, kMonthAt = 59, kYearAt = 61,
                 kHourAt = 63, kMinuteAt = 65, kSerialAt = 71, kTaxpayerAt = 91;
const std::string kNoTaxpayer = "FFFFFFFFFFFF";

std::string Pair(const std::string& hex, size_t at) {
    return hex.substr(at - 1, 2);
}

// A little-endian field of n bytes, reordered to most significant byte first.
std::string Reversed(const std::string& hex, size_t at, size_t bytes) {
    std::string out;
    for (size_t i = bytes; i-- > 0;) out += Pair(hex, at + 2 * i);
    return out;
}

Text Lookup(const msg::CodeTable& table, const std::string& code) {
    for (const auto& [c, text] : table)
        if (c == code) return text;
    return code;
}

Text TwoDigits(const std::string& hex, size_t at) {
    return TwoDigitText(HEXStr2Int(Pair(hex, at)));
}

}  // namespace

void RegisterOperations::Button15Click() {
    op_.SetPanel(1, msg::kWaitReply);
    op_.ClearStatusMemo();
    link_.SendFrame(kStatusFrame);
    Exchange();

    const std::string& hex = link_.AnswerHex;
    if (hex.size() < kMinAnswerChars) {
        op_.SetStatusText(msg::kNoStatusReply);
        return;
    }
    const Text mode = Lookup(msg::kModes, Pair(hex, kModeAt));
    const Text subMode = Lookup(msg::kSubModes, Pair(hex, kSubModeAt));
    const Text date =
        TwoDigits(hex, kDayAt) + "." + TwoDigits(hex, kMonthAt) + "." + TwoDigits(hex, kYearAt);
    const Text time = TwoDigits(hex, kHourAt) + "-" + TwoDigits(hex, kMinuteAt);
    const Text serial = std::to_string(HEXStr2Int(Reversed(hex, kSerialAt, 4)));
    const std::string taxpayerHex = Reversed(hex, kTaxpayerAt, 6);
    const Text taxpayer =
        taxpayerHex == kNoTaxpayer ? msg::kTaxpayerMissing : std::to_string(HexToInt(taxpayerHex));

    op_.AppendStatusLine(msg::kModeLabel + mode);
    op_.AppendStatusLine(msg::kSubModeLabel + subMode);
    op_.AppendStatusLine(msg::kDateLabel + date);
    op_.AppendStatusLine(msg::kTimeLabel + time);
    op_.AppendStatusLine(msg::kSerialLabel + serial);
    op_.AppendStatusLine(msg::kTaxpayerLabel + taxpayer);
}

}  // namespace kvarn
