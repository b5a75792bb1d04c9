// The exchange log of kvarn-cli --trace: bytes that go one way without a pause share a line,
// stamped with the milliseconds since the start at their first byte.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kvarn::cli {

class TraceLog {
  public:
    explicit TraceLog(std::FILE* out) : out_(out) {}
    ~TraceLog() { Flush(); }
    void Add(bool sent, const uint8_t* data, uint32_t size);
    void Flush();

  private:
    static constexpr double kPauseMs = 2.0;
    double Now() const;

    std::FILE* out_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::string bytes_;
    bool sent_ = false;
    double first_ = 0, last_ = 0;
};

}  // namespace kvarn::cli
