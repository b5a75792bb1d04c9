/*
 * Maps speed texts to the register's speed codes and back, the code being the index in
 * kLineSpeeds: "9600" is code 2.
 */
#include "protocol/LineSpeeds.h"

#include <algorithm>

namespace kvarn {

std::optional<uint8_t> SpeedCodeOf(const Text& speed) {
    const auto it = std::find(kLineSpeeds.begin(), kLineSpeeds.end(), speed);
    if (it == kLineSpeeds.end()) return std::nullopt;
    return uint8_t(it - kLineSpeeds.begin());
}

std::optional<Text> SpeedOfCode(int code) {
    if (code < 0 || code >= int(kLineSpeeds.size())) return std::nullopt;
    return kLineSpeeds[size_t(code)];
}

}  // namespace kvarn
