// Dates and times as the operator types them, checked against the calendar and the clock
// before anything is sent.
#pragma once

#include <ctime>

#include "protocol/Cp1251.h"

namespace kvarn {

struct Date {
    int day = 1, month = 1, year = 2000;  // year in full
    bool operator==(const Date&) const = default;
};

struct Time {
    int hour = 0, minute = 0, second = 0;
    bool operator==(const Time&) const = default;
};

// The years the register's two-digit year can hold.
inline constexpr int kFirstYear = 2000;
inline constexpr int kLastYear = 2099;

// "D.M.YY" or "D.M.YYYY": day and month of one or two digits, a year of two digits or four
// (2000..2099). Throws InputError naming what is wrong.
Date ParseDate(const Text& text);
// "H:MM:SS" or "H:MM" (seconds 00); hour of one or two digits. Throws InputError.
Time ParseTime(const Text& text);

// A number in decimal with at least two digits, as dates and times are shown.
Text TwoDigitText(int value);

// The PC's date and time as the fields show them: "DD.MM.YY" and "HH:MM:SS".
Text DateText(const std::tm& now);
Text TimeText(const std::tm& now);
std::tm LocalNow();

}  // namespace kvarn
