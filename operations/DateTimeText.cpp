/*
 * Turns date and time texts typed by the operator into checked Date and Time values, and turns the
 * PC's clock back into field texts. ParseDate and ParseTime split the text with DigitFields, then
 * check its form (field count and digit widths), then check the values against the calendar or the
 * clock. Refuse throws InputError at the first check that fails. DateText and TimeText build the
 * reverse form from a std::tm with TwoDigitText, and LocalNow supplies that std::tm.
 */
#include "operations/DateTimeText.h"

#include <cstdio>
#include <string>
#include <vector>

#include "operations/InputError.h"
#include "operations/LocalTime.h"
#include "operations/Texts.h"

namespace kvarn {

namespace {

// Splits at sep into fields of digits only; empty when a field is empty, too long or holds
// anything else.
std::vector<int> DigitFields(const Text& text, char sep, const std::vector<size_t>& widths) {
    // The width check applies only to fields that have a width in widths; extra fields pass here
    // and the caller rejects them by count. For example, "5.11.24" with widths {2, 2, 4} gives {5,
    // 11, 24}.
    std::vector<int> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(sep, start);
        const Text part = text.substr(start, end == Text::npos ? Text::npos : end - start);
        // The four-character cap keeps std::stoi within int, and the digit test rules out signs
        // and blanks that stoi would otherwise accept.
        if (part.empty() || part.size() > 4 || part.find_first_not_of("0123456789") != Text::npos)
            return {};
        fields.push_back(std::stoi(part));
        if (fields.size() <= widths.size() && part.size() > widths[fields.size() - 1]) return {};
        if (end == Text::npos) break;
        start = end + 1;
    }
    return fields;
}

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysIn(int month, int year) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

[[noreturn]] void Refuse(const Text& what, const Text& text) {
    throw InputError(what + " \"" + text + "\"");
}

}  // namespace

// The year width is measured after the last dot, so "1.2.024" is refused even though its fields
// are digits.
Date ParseDate(const Text& text) {
    const auto f = DigitFields(text, '.', {2, 2, 4});
    const size_t yearDigits = text.size() - text.find_last_of('.') - 1;
    if (f.size() != 3 || (yearDigits != 2 && yearDigits != 4)) Refuse(msg::kBadDateForm, text);
    // A two-digit year counts from kFirstYear, so "24" becomes 2024.
    Date d{f[0], f[1], yearDigits == 2 ? kFirstYear + f[2] : f[2]};
    if (d.year < kFirstYear || d.year > kLastYear) Refuse(msg::kBadYear, text);
    // The month must be checked before the day, because DaysIn indexes kDays with month - 1. For
    // example, "29.02.23" passes the month check, but 2023 is not a leap year, so 29 > 28 and it
    // is refused as a bad day.
    if (d.month < 1 || d.month > 12) Refuse(msg::kBadMonth, text);
    if (d.day < 1 || d.day > DaysIn(d.month, d.year)) Refuse(msg::kBadDay, text);
    return d;
}

Time ParseTime(const Text& text) {
    const auto f = DigitFields(text, ':', {2, 2, 2});
    const size_t lastWidth = text.size() - text.find_last_of(':') - 1;
    // With three fields, the first and last colons must be three apart, so the minutes take
    // exactly two digits. For example, "9:05:07" passes (1 + 3 = 4), but "9:5:07" is refused.
    if ((f.size() != 2 && f.size() != 3) || lastWidth != 2 ||
        (f.size() == 3 && text.find(':') + 3 != text.find_last_of(':')))
        Refuse(msg::kBadTimeForm, text);
    const Time t{f[0], f[1], f.size() == 3 ? f[2] : 0};
    if (t.hour > 23 || t.minute > 59 || t.second > 59) Refuse(msg::kBadTime, text);
    return t;
}

Text TwoDigitText(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", value);
    return buf;
}

Text DateText(const std::tm& now) {
    const int year = now.tm_year + 1900;
    // A four-digit year shows its last two digits, so 2024 becomes "24".
    const Text yearText =
        year >= 1000 && year <= 9999 ? TwoDigitText(year % 100) : TwoDigitText(year);
    return TwoDigitText(now.tm_mday) + "." + TwoDigitText(now.tm_mon + 1) + "." + yearText;
}

Text TimeText(const std::tm& now) {
    return TwoDigitText(now.tm_hour) + ":" + TwoDigitText(now.tm_min) + ":" +
           TwoDigitText(now.tm_sec);
}

std::tm LocalNow() {
    return LocalTime(std::time(nullptr));
}

}  // namespace kvarn
