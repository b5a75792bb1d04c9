// The PC's local time as calendar fields. The thread-safe call has a different name and
// argument order on each system; this is the one place that knows.
#pragma once

#include <ctime>

namespace kvarn {

inline std::tm LocalTime(std::time_t t) {
    std::tm out{};
#ifdef _WIN32
    localtime_s(&out, &t);
#else
    localtime_r(&t, &out);
#endif
    return out;
}

}  // namespace kvarn
