/*
 * Reads one register answer from an IByteSource, checking each stage in order and stopping at the
 * first failure with a status that names it. Each accepted byte goes into record, so a failed read
 * still shows what came.
 */
#include "protocol/Answer.h"

#include "protocol/Frame.h"

namespace kvarn {

namespace {

// The check byte covers the length byte and the body.
uint8_t CheckOf(uint8_t length, const std::vector<uint8_t>& body) {
    // For example, length 03h with body 11h 00h 05h gives 03h^11h^00h^05h = 17h.
    uint8_t x = length;
    for (uint8_t b : body) x ^= b;
    return x;
}

}  // namespace

Answer ReadAnswer(IByteSource& source, std::optional<uint8_t> expectedCommand) {
    Answer a;
    const auto first = source.NextByte();
    if (!first || *first != ctl::ACK) {
        a.status = AnswerStatus::NoAnswer;
        return a;
    }
    a.record.push_back(*first);

    std::optional<uint8_t> start;
    // Silent reads and stray bytes both use up kStartReads, and only the last byte seen is kept.
    for (int i = 0; i < kStartReads; ++i) {
        if (auto b = source.NextByte()) {
            start = b;
            if (*b == ctl::STX) break;
        }
    }
    if (!start || *start != ctl::STX) {
        if (start) a.record.push_back(*start);
        a.status = AnswerStatus::NoStart;
        return a;
    }
    a.record.push_back(*start);

    // From STX on, the answer comes in one go: the first silence ends it.
    const auto length = source.NextByte();
    if (!length) {
        a.status = AnswerStatus::CutOff;
        return a;
    }
    a.record.push_back(*length);
    std::vector<uint8_t> body;
    body.reserve(*length);
    for (int i = 0; i < *length; ++i) {
        const auto b = source.NextByte();
        if (!b) {
            a.status = AnswerStatus::CutOff;
            return a;
        }
        body.push_back(*b);
        a.record.push_back(*b);
    }
    const auto check = source.NextByte();
    if (!check) {
        a.status = AnswerStatus::CutOff;
        return a;
    }
    if (*check != CheckOf(*length, body)) {
        a.status = AnswerStatus::BadCheck;
        return a;
    }
    // This is checked after the check byte, so WrongCommand always means a well-formed answer; an
    // empty body fails here too.
    if (expectedCommand && (body.empty() || body[0] != *expectedCommand)) {
        a.status = AnswerStatus::WrongCommand;
        return a;
    }
    a.status = AnswerStatus::Whole;
    a.body = std::move(body);
    return a;
}

}  // namespace kvarn
