// The exchange log's lines, as kvarn-cli --trace and the window's "Журнал обмена" show them:
// bytes that go one way without a pause share a line, stamped with the milliseconds since the
// log began at their first byte ("     1.250 PC> 05", "     1.731 <FR 15"). Time is passed
// in; nothing here reads a clock or writes anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kvarn {

// One line of the log: the time, "PC>" for bytes sent or "<FR" for bytes received, and
// hexBytes, each byte as " 0A".
std::string ExchangeLine(double ms, bool sent, const std::string& hexBytes);

class ExchangeBursts {
  public:
    // Bytes that come later than this after the last ones start a new line.
    static constexpr double kPauseMs = 2.0;

    // Bytes crossing the line at nowMs. The line of the burst they ended, when they start a
    // new one (the other direction, or after a pause).
    std::optional<std::string> Add(bool sent, const uint8_t* data, uint32_t size, double nowMs);
    // The burst in progress as a line, if any; the next bytes start a new one.
    std::optional<std::string> Flush();
    // Whether the burst in progress is over at nowMs: bytes coming now would start a new line,
    // so flushing it now gives the same lines as waiting for them.
    bool Ended(double nowMs) const { return !bytes_.empty() && nowMs - last_ > kPauseMs; }
    bool Pending() const { return !bytes_.empty(); }

  private:
    std::string bytes_;
    bool sent_ = false;
    double first_ = 0, last_ = 0;
};

}  // namespace kvarn
