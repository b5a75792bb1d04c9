/*
 * Stamps each chunk of exchanged bytes with the milliseconds since construction, hands it to
 * ExchangeBursts, and writes and flushes each finished burst line.
 */
#include "cli/TraceLog.h"

namespace kvarn::cli {

void TraceLog::Add(bool sent, const uint8_t* data, uint32_t size) {
    Write(bursts_.Add(sent, data, size, Now()));
}

void TraceLog::Flush() {
    Write(bursts_.Flush());
}

void TraceLog::Write(const std::optional<std::string>& line) {
    if (!line) return;
    std::fprintf(out_, "%s\n", line->c_str());
    std::fflush(out_);
}

double TraceLog::Now() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
        .count();
}

}  // namespace kvarn::cli
