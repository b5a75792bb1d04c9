// The answer reader over a table of bytes and silences: no line, no time.
#include "protocol/Answer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "protocol/Frame.h"
#include "tests/Answers.h"

namespace kvarn {
namespace {

using V = std::vector<uint8_t>;
// -1 lies outside 0..255, so one int vector can hold both bytes and silences.
constexpr int kSilence = -1;

// Bytes and silences in order; past the end, silence.
class Script : public IByteSource {
  public:
    explicit Script(std::vector<int> items) : items_(std::move(items)) {}
    // reads counts every call, silent ones and those past the end included, so a test can check
    // how long ReadAnswer kept asking.
    std::optional<uint8_t> NextByte() override {
        ++reads;
        // Past the end every call is silent, so a script never runs out.
        if (next_ >= items_.size()) return std::nullopt;
        const int item = items_[next_++];
        if (item == kSilence) return std::nullopt;
        return uint8_t(item);
    }
    size_t reads = 0;

  private:
    std::vector<int> items_;
    size_t next_ = 0;
};

// Widens bytes to int items for a Script.
std::vector<int> Items(const V& bytes) {
    return std::vector<int>(bytes.begin(), bytes.end());
}

TEST(ReadAnswer, WholeAnswersAndEveryWayOfRefusingOne) {
    const V good = test::RegisterAnswer({0x11, 0x00, 0x41});  // 06 02 03 11 00 41 check
    // cut(n) keeps the first n bytes; cut(6) stops just before the check byte, which is the
    // seventh.
    auto cut = [&](size_t n) { return std::vector<int>(good.begin(), good.begin() + long(n)); };
    // Inserts one silence before position at: at 4 it comes right after the command byte, so the
    // record ends 06 02 03 11.
    auto withSilenceAt = [&](size_t at) {
        auto items = Items(good);
        items.insert(items.begin() + long(at), kSilence);
        return items;
    };
    V badCheck = good;
    // Flipping the lowest bit of the last byte spoils only the check byte; the length still
    // matches.
    badCheck.back() ^= 0x01;
    struct Case {
        const char* what;
        std::vector<int> items;
        std::optional<uint8_t> command;
        AnswerStatus status;
        V record;
    } cases[] = {
        {"whole", Items(good), 0x11, AnswerStatus::Whole, {0x06, 0x02, 0x03, 0x11, 0x00, 0x41}},
        {"whole, any command",
         Items(good),
         std::nullopt,
         AnswerStatus::Whole,
         {0x06, 0x02, 0x03, 0x11, 0x00, 0x41}},
        {"silence", {}, 0x11, AnswerStatus::NoAnswer, {}},
        {"NAK first", {0x15, 0x02}, 0x11, AnswerStatus::NoAnswer, {}},
        {"silences before STX are waited out",
         [&] {
             // Fifty silences between the first byte and STX, which must not end the wait.
             auto items = Items(good);
             items.insert(items.begin() + 1, 50, kSilence);
             return items;
         }(),
         0x11,
         AnswerStatus::Whole,
         {0x06, 0x02, 0x03, 0x11, 0x00, 0x41}},
        {"no STX in 100 reads", std::vector<int>(1, 0x06), 0x11, AnswerStatus::NoStart, {0x06}},
        {"cut after STX", cut(2), 0x11, AnswerStatus::CutOff, {0x06, 0x02}},
        {"cut after the length", cut(3), 0x11, AnswerStatus::CutOff, {0x06, 0x02, 0x03}},
        {"cut in the body", cut(5), 0x11, AnswerStatus::CutOff, {0x06, 0x02, 0x03, 0x11, 0x00}},
        {"cut before the check byte",
         cut(6),
         0x11,
         AnswerStatus::CutOff,
         {0x06, 0x02, 0x03, 0x11, 0x00, 0x41}},
        {"a gap in the body",
         withSilenceAt(4),
         0x11,
         AnswerStatus::CutOff,
         {0x06, 0x02, 0x03, 0x11}},
        {"a gap before the check byte",
         withSilenceAt(6),
         0x11,
         AnswerStatus::CutOff,
         {0x06, 0x02, 0x03, 0x11, 0x00, 0x41}},
        {"length FFh then silence",
         {0x06, 0x02, 0xFF},
         0x11,
         AnswerStatus::CutOff,
         {0x06, 0x02, 0xFF}},
        {"wrong check byte",
         Items(badCheck),
         0x11,
         AnswerStatus::BadCheck,
         {0x06, 0x02, 0x03, 0x11, 0x00, 0x41}},
        {"answer to another command",
         Items(good),
         0xFC,
         AnswerStatus::WrongCommand,
         {0x06, 0x02, 0x03, 0x11, 0x00, 0x41}},
        {"empty body to a command",
         {0x06, 0x02, 0x00, 0x00},
         0x11,
         AnswerStatus::WrongCommand,
         {0x06, 0x02, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script source(c.items);
        const Answer a = ReadAnswer(source, c.command);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.record, c.record);
        // Every status except NoAnswer expects NeedsReply to be true, the partial and refused
        // answers included.
        EXPECT_EQ(a.NeedsReply(), c.status != AnswerStatus::NoAnswer);
        // A whole answer's body is the record past its first three bytes: 06 02 03 11 00 41 gives
        // 11 00 41.
        if (a.Whole())
            EXPECT_EQ(a.body, V(c.record.begin() + 3, c.record.end()));
        else
            EXPECT_TRUE(a.body.empty());
    }
}

// A length byte that promises much, then nothing: one silence ends it, not one per byte.
TEST(ReadAnswer, SilenceAfterStartEndsTheAnswerAtOnce) {
    // Four items, then silence: 06, 02, FF, 11 and one silent read make 5, where waiting once per
    // missing byte would read far more.
    Script source({0x06, 0x02, 0xFF, 0x11});
    EXPECT_EQ(ReadAnswer(source, 0x11).status, AnswerStatus::CutOff);
    EXPECT_EQ(source.reads, 5u);
    Script silent({0x06});
    EXPECT_EQ(ReadAnswer(silent, 0x11).status, AnswerStatus::NoStart);
    // One read for the byte, then kStartReads silent ones before it gives up.
    EXPECT_EQ(silent.reads, size_t(1 + kStartReads));
}

}  // namespace
}  // namespace kvarn
