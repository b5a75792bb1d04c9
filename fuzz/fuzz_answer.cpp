// The answer reader over a script of bytes and silences. Byte 0: bit 0 set when the answer
// must carry a command code, byte 1 that code; the rest is the line (see Script.h).
// An answer is taken whole and true or refused, never half; the reader stops where the
// answer ends and never reads past the longest answer there can be.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz/Require.h"
#include "fuzz/Script.h"
#include "protocol/Answer.h"
#include "protocol/Frame.h"

namespace {

using kvarn::AnswerStatus;
using kvarn::kStartReads;
namespace ctl = kvarn::ctl;
using Item = std::optional<uint8_t>;

// ACK, the reads for STX, the length, the longest body, the check byte.
constexpr size_t kMaxReads = 1 + kStartReads + 1 + 255 + 1;

// The script, then silence for ever; counts what the reader took.
class ScriptSource : public kvarn::IByteSource {
  public:
    explicit ScriptSource(std::vector<Item> items) : items_(std::move(items)) {}
    Item NextByte() override { return At(reads_++); }
    Item At(size_t i) const { return i < items_.size() ? items_[i] : std::nullopt; }
    size_t Reads() const { return reads_; }

  private:
    std::vector<Item> items_;
    size_t reads_ = 0;
};

struct Outcome {
    AnswerStatus status;
    size_t reads;
};

// What the reader must make of the script, worked out from the script alone.
Outcome Expect(const ScriptSource& s, std::optional<uint8_t> command) {
    if (s.At(0) != ctl::ACK) return {AnswerStatus::NoAnswer, 1};
    size_t at = 1;
    Item start;
    for (; at <= size_t(kStartReads); ++at) {
        if (s.At(at)) start = s.At(at);
        if (start == ctl::STX) break;
    }
    if (start != ctl::STX) return {AnswerStatus::NoStart, 1 + size_t(kStartReads)};
    size_t next = at + 1;
    const Item length = s.At(next++);
    if (!length) return {AnswerStatus::CutOff, next};
    uint8_t x = *length;
    for (int i = 0; i < *length; ++i) {
        const Item b = s.At(next++);
        if (!b) return {AnswerStatus::CutOff, next};
        x ^= *b;
    }
    const Item check = s.At(next++);
    if (!check) return {AnswerStatus::CutOff, next};
    if (*check != x) return {AnswerStatus::BadCheck, next};
    if (command && (*length == 0 || s.At(at + 2) != *command))
        return {AnswerStatus::WrongCommand, next};
    return {AnswerStatus::Whole, next};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::optional<uint8_t> command =
        (data[0] & 1) ? std::optional<uint8_t>(data[1]) : std::nullopt;
    std::vector<Item> items;
    for (const auto& item : kvarn::fuzz::ReadScript(data + 2, size - 2)) items.push_back(item.byte);
    ScriptSource source(std::move(items));

    const kvarn::Answer a = kvarn::ReadAnswer(source, command);
    const size_t reads = source.Reads();
    const Outcome expected = Expect(source, command);

    REQUIRE(reads <= kMaxReads);
    REQUIRE(a.status == expected.status);
    REQUIRE(reads == expected.reads);
    // Each answer that began with ACK gets exactly one ACK or NAK, and no other does.
    REQUIRE(a.NeedsReply() == (source.At(0) == ctl::ACK));

    if (!a.Whole()) {
        REQUIRE(a.body.empty());
        if (!a.NeedsReply()) REQUIRE(a.record.empty());
        if (a.NeedsReply()) REQUIRE(!a.record.empty() && a.record[0] == ctl::ACK);
        REQUIRE(a.record.size() <= 3 + 255);
        return 0;
    }
    // Whole: ACK, STX, the length byte that counts the body, the body; then the check byte,
    // all taken in one run at the end of what was read.
    const auto& r = a.record;
    REQUIRE(r.size() == 3 + a.body.size());
    REQUIRE(r[0] == ctl::ACK && r[1] == ctl::STX && r[2] == a.body.size());
    uint8_t x = r[2];
    for (size_t i = 0; i < a.body.size(); ++i) {
        REQUIRE(r[3 + i] == a.body[i]);
        x ^= a.body[i];
    }
    REQUIRE(source.At(reads - 1) == x);
    const size_t stx = reads - r.size();
    for (size_t k = 1; k < r.size(); ++k) REQUIRE(source.At(stx + k - 1) == r[k]);
    if (command) REQUIRE(!a.body.empty() && a.body[0] == *command);
    return 0;
}
