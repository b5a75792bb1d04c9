/*
 * Formats exchange log lines and groups bytes into bursts. Add closes the current burst when the
 * direction changes or more than kPauseMs has passed, and each line is stamped with its burst's
 * first time.
 */
#include "protocol/ExchangeLog.h"

#include <charconv>

#include "protocol/HexText.h"

namespace kvarn {

namespace {

constexpr int kTimeWidth = 10;  // as "%10.3f"
constexpr int kTimeDecimals = 3;

}  // namespace

std::string ExchangeLine(double ms, bool sent, const std::string& hexBytes) {
    char digits[64];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, ms, std::chars_format::fixed, kTimeDecimals)
            .ptr;
    std::string line(digits, end);
    // The time is padded on the left to ten characters, so 1.25 becomes "     1.250"; longer times
    // stay whole.
    if (line.size() < size_t(kTimeWidth)) line.insert(0, kTimeWidth - line.size(), ' ');
    return line + (sent ? " PC>" : " <FR") + hexBytes;
}

std::optional<std::string> ExchangeBursts::Add(bool sent, const uint8_t* data, uint32_t size,
                                               double nowMs) {
    std::optional<std::string> ended;
    if (!bytes_.empty() && (sent != sent_ || nowMs - last_ > kPauseMs)) ended = Flush();
    if (bytes_.empty()) {
        sent_ = sent;
        first_ = nowMs;
    }
    for (uint32_t i = 0; i < size; ++i) bytes_ += " " + ByteHex(data[i]);
    last_ = nowMs;
    return ended;
}

std::optional<std::string> ExchangeBursts::Flush() {
    if (bytes_.empty()) return std::nullopt;
    std::string line = ExchangeLine(first_, sent_, bytes_);
    bytes_.clear();
    return line;
}

}  // namespace kvarn
