// Reading one answer of the register: ACK, then STX, the length, the body (command code,
// result code, data) and the check byte. A pure step over a source of bytes or silence, so
// that the same reader runs on the line, on a test's table and under a fuzzer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kvarn {

// One byte, or nothing when the line stayed silent longer than the input time-out.
class IByteSource {
  public:
    virtual ~IByteSource() = default;
    virtual std::optional<uint8_t> NextByte() = 0;
};

enum class AnswerStatus {
    Whole,         // every byte came, the check byte is right, the command is the one sent
    NoAnswer,      // silence or another byte where the ACK belongs
    NoStart,       // ACK, but no STX within the reads allowed for a slow command
    CutOff,        // silence after STX before the check byte
    BadCheck,      // the check byte does not match
    WrongCommand,  // a whole answer, but to another command
};

struct Answer {
    AnswerStatus status = AnswerStatus::NoAnswer;
    // What the record of the exchange shows: the first byte, the last byte read where STX
    // belongs, the length and the body as far as they came (junk before STX is not kept).
    std::vector<uint8_t> record;
    std::vector<uint8_t> body;  // command code, result code, data; whole answers only
    // The register waits for ACK or NAK after any answer that began with ACK.
    bool NeedsReply() const { return status != AnswerStatus::NoAnswer; }
    bool Whole() const { return status == AnswerStatus::Whole; }
};

// Reads until the answer is whole or refused. expectedCommand: the command code the answer
// must carry (none: any).
Answer ReadAnswer(IByteSource& source, std::optional<uint8_t> expectedCommand);

// Reads for STX after the ACK: a slow command may keep the register quiet that long.
inline constexpr int kStartReads = 100;

}  // namespace kvarn
