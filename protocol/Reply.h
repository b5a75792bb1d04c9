// What one exchange with the register gave: whether a whole answer came, its result code and
// its data.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/Answer.h"

namespace kvarn {

inline constexpr uint8_t kResultOk = 0x00;

struct Reply {
    AnswerStatus status = AnswerStatus::NoAnswer;
    bool lineLost = false;  // the port went away during the exchange
    uint8_t command = 0;
    std::optional<uint8_t> result;  // absent when the body ended after the command code
    std::vector<uint8_t> data;      // the bytes after the result code

    bool Whole() const { return status == AnswerStatus::Whole; }
    bool Ok() const { return Whole() && result == kResultOk; }

    static Reply From(const Answer& answer, bool lineLost);
};

// The register's reply to ENQ.
enum class Readiness {
    Ready,   // NAK: ready for a command
    Busy,    // ACK
    Silent,  // no byte came (or the port is not open)
    Other,   // another byte
};

// Ready or busy: a register is there.
inline bool RegisterAnswered(Readiness r) {
    return r == Readiness::Ready || r == Readiness::Busy;
}

}  // namespace kvarn
