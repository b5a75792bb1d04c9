// Technical reset, and setting and confirming the register's date and time.
#include "operations/DateTimeText.h"
#include "operations/RegisterService.h"
#include "operations/Texts.h"
#include "protocol/Frame.h"
#include "protocol/Messages.h"

namespace kvarn {

Reply RegisterService::TechnicalReset() {
    op_.ShowProgress(msg::kWaitReply);
    return link_.Run(kResetFrame);
}

// The whole text is checked before the first byte goes out: a bad one must not leave half a
// frame on the line, nor a wrong date in the register.
std::optional<Reply> RegisterService::SendDateOrTime(uint8_t command, const Text& text,
                                                     bool isDate) {
    if (text.empty()) {
        op_.ShowInputError(isDate ? msg::kNoDate : msg::kNoTime);
        return std::nullopt;
    }
    uint8_t bytes[3];
    if (isDate) {
        const Date d = ParseDate(text);
        bytes[0] = uint8_t(d.day), bytes[1] = uint8_t(d.month), bytes[2] = uint8_t(d.year % 100);
    } else {
        const Time t = ParseTime(text);
        bytes[0] = uint8_t(t.hour), bytes[1] = uint8_t(t.minute), bytes[2] = uint8_t(t.second);
    }
    op_.ShowProgress(msg::kWaitReply);
    return link_.Run(BuildFrame(command, {bytes[0], bytes[1], bytes[2]}));
}

std::optional<Reply> RegisterService::SetDate(const Text& date) {
    return SendDateOrTime(cmd::SetDate, date, true);
}

std::optional<Reply> RegisterService::ConfirmDate(const Text& date) {
    return SendDateOrTime(cmd::ConfirmDate, date, true);
}

std::optional<Reply> RegisterService::SetTime(const Text& time) {
    return SendDateOrTime(cmd::SetTime, time, false);
}

}  // namespace kvarn
