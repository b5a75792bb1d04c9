// kvarn-cli --trace: the exchange log (protocol/ExchangeLog) on a stream, timed from the start.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "protocol/ExchangeLog.h"

namespace kvarn::cli {

class TraceLog {
  public:
    explicit TraceLog(std::FILE* out) : out_(out) {}
    ~TraceLog() { Flush(); }
    void Add(bool sent, const uint8_t* data, uint32_t size);
    void Flush();

  private:
    double Now() const;
    void Write(const std::optional<std::string>& line);

    std::FILE* out_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    ExchangeBursts bursts_;
};

}  // namespace kvarn::cli
