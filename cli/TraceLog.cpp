#include "cli/TraceLog.h"

#include "protocol/HexText.h"

namespace kvarn::cli {

void TraceLog::Add(bool sent, const uint8_t* data, uint32_t size) {
    const double now = Now();
    if (!bytes_.empty() && (sent != sent_ || now - last_ > kPauseMs)) Flush();
    if (bytes_.empty()) {
        sent_ = sent;
        first_ = now;
    }
    for (uint32_t i = 0; i < size; ++i) bytes_ += " " + ByteHex(data[i]);
    last_ = now;
}

void TraceLog::Flush() {
    if (bytes_.empty()) return;
    std::fprintf(out_, "%10.3f %s%s\n", first_, sent_ ? "PC>" : "<FR", bytes_.c_str());
    std::fflush(out_);
    bytes_.clear();
}

double TraceLog::Now() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
        .count();
}

}  // namespace kvarn::cli
