// Technical reset, the PC's date and time, and setting the register's date and time.
#include <cstdio>

#include "operations/LocalTime.h"
#include "operations/Operations.h"
#include "operations/Texts.h"
#include "protocol/Frame.h"
#include "protocol/HexText.h"
#include "protocol/Messages.h"

namespace kvarn {

namespace {

// Groups of "DD.MM.YY" and "HH:MM:SS": characters 1-2, 4-5, 7-8; separators are not read.
constexpr size_t kGroupStarts[3] = {0, 3, 6};

uint8_t Group(const Text& text, size_t start) {
    // An absent group converts like an empty text: it does not.
    const Text group = start < text.size() ? text.substr(start, 2) : Text();
    return static_cast<uint8_t>(StrToInt(group) & 0xFF);
}

}  // namespace

Text TwoDigitText(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", value);
    return buf;
}

void RegisterOperations::Button1Click() {
    op_.SetPanel(1, msg::kWaitReply);
    link_.SendFrame(kResetFrame);
    Exchange();
}

void RegisterOperations::Button17Click(const std::tm& now) {
    const int year = now.tm_year + 1900;
    const Text yearText =
        year >= 1000 && year <= 9999 ? TwoDigitText(year % 100) : TwoDigitText(year);
    op_.SetFieldText(Field::Date, TwoDigitText(now.tm_mday) + "." + TwoDigitText(now.tm_mon + 1) +
                                      "." + yearText);
    op_.SetFieldText(Field::Time, TwoDigitText(now.tm_hour) + ":" + TwoDigitText(now.tm_min) + ":" +
                                      TwoDigitText(now.tm_sec));
}

void RegisterOperations::Button17Click() {
    Button17Click(LocalTime(std::time(nullptr)));
}

// All three groups are converted before the first byte goes out: a text that does not
// convert must not leave half a frame on the line for the register to join to the next one.
void RegisterOperations::SendDateOrTime(uint8_t command, Field field, const Text& emptyMessage) {
    op_.SetPanel(1, msg::kWaitReply);
    const Text text = op_.FieldText(field);
    if (text.empty()) {
        op_.ShowError(emptyMessage);
        return;
    }
    const uint8_t a = Group(text, kGroupStarts[0]);
    const uint8_t b = Group(text, kGroupStarts[1]);
    const uint8_t c = Group(text, kGroupStarts[2]);
    link_.SendFrame(BuildFrame(command, {a, b, c}));
    Exchange();
}

void RegisterOperations::Button8Click() {
    SendDateOrTime(cmd::SetDate, Field::Date, msg::kNoDate);
}

void RegisterOperations::Button14Click() {
    SendDateOrTime(cmd::ConfirmDate, Field::Date, msg::kNoDate);
}

void RegisterOperations::Button16Click() {
    SendDateOrTime(cmd::SetTime, Field::Time, msg::kNoTime);
}

}  // namespace kvarn
