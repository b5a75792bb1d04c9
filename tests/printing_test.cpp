// Printing, feed and cut against the emulated register: every frame as it reaches the line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "operations/DateTimeText.h"
#include "operations/InputError.h"
#include "operations/ReceiptFile.h"
#include "operations/Texts.h"
#include "protocol/HexText.h"
#include "protocol/Messages.h"
#include "tests/OperationsFixture.h"

namespace kvarn {
namespace {

using namespace test;

// Fixture whose emulated register starts from the peer's defaults with one entry added to the
// options' fails table: command 0x17, the command every plain line goes out with in these tests,
// maps to 0x6B. The test at the end shows such a line reaching the register but not its paper.
class NoPaper : public Operations {
  protected:
    static emu::RegisterOptions Options() {
        auto o = RegisterPeer::DefaultOptions();
        o.fails[0x17] = 0x6B;
        return o;
    }
    // The options must exist before the base fixture builds its register, so they come from the
    // static Options() and not from the constructor body.
    NoPaper() : Operations(Options()) {}
};

// Both frames have the same bytes 3..7, and the text starts at byte 8. The plain field is padded
// with zeros so that the frame is 48 bytes before its check byte. The bold field is 20 bytes:
// "ИТОГ", seven blanks, 0x8A for the "_", then "100.00" and two zeros. In both frames byte 1 is
// three less than the frame size: 0x2E for 49 and 0x1A for 29.
TEST_F(Operations, TheTwoSpelledOutFramesAreExact) {
    ChooseModel("КВАРН-ФР-К");
    op.memo2 = W("ВСЕГО:   \n!ИТОГ       _100.00\n");
    Print();
    const auto frames = peer.Frames();
    ASSERT_EQ(frames.size(), 2u);

    V plain = {0x02, 0x2E, 0x17, 0x0E, 0x33, 0x15, 0x93, 0x02, 0xC2,
               0xD1, 0xC5, 0xC3, 0xCE, 0x3A, 0x20, 0x20, 0x20};
    plain.resize(48, 0x00);
    EXPECT_EQ(frames[0], WithCheck(plain));
    EXPECT_EQ(frames[0].size(), 49u);

    V bold = {0x02, 0x1A, 0x12, 0x0E, 0x33, 0x15, 0x93, 0x02, 0xC8, 0xD2, 0xCE, 0xC3};
    bold.insert(bold.end(), 7, 0x20);
    bold.insert(bold.end(), {0x8A, 0x31, 0x30, 0x30, 0x2E, 0x30, 0x30, 0x00, 0x00});
    EXPECT_EQ(frames[1], WithCheck(bold));
    EXPECT_EQ(frames[1].size(), 29u);
    EXPECT_EQ(op.panels[1], kOk);
    // EnqCount rises by one for each of the two printed lines.
    EXPECT_EQ(peer.EnqCount(), 2u);
}

// Each sample printed on its model: one frame per line, of the size and kind its first
// character asks for, and the register took every one.
TEST_F(Operations, WholeSampleReceiptsOnEachLayout) {
    // Per model: the memo lines of its sample, the plain and bold frame sizes, the half-open span
    // of bar bytes [barFrom, barTo) and the frame position of the mark.
    struct Case {
        const char* model;
        size_t lines, lineFrame, boldFrame, barFrom, barTo, mark;
    } cases[] = {
        {"КВАРН-ФР-К", 16, 49, 29, 8, 44, 25},
        {"КВАРН-КОМБО-ФР-К", 16, 57, 33, 8, 56, 31},
        {"КВАРН-МИНИ-ФР-К", 15, 59, 34, 8, 58, 26},
        {"ГЕЛВО-ФР-К", 17, 49, 29, 8, 44, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        peer.Clear();
        ChooseModel(c.model);
        Print();
        const auto frames = peer.Frames();
        const auto lines = MemoLines(op.memo2);
        ASSERT_EQ(lines.size(), c.lines);
        ASSERT_EQ(frames.size(), c.lines);
        for (size_t i = 0; i < lines.size(); ++i) {
            const V& f = frames[i];
            // Every frame ends in a check byte computed over all the bytes before it.
            EXPECT_EQ(f.back(), CheckByte(f, f.size() - 1));
            // The first character picks the kind: "!" bold, "?" bar, anything else a plain line.
            // An empty line counts as plain.
            const char kind = lines[i].empty() ? ' ' : lines[i][0];
            if (kind == '!') {
                EXPECT_EQ(f.size(), c.boldFrame);
                EXPECT_EQ(f[2], 0x12);
            } else {
                EXPECT_EQ(f.size(), c.lineFrame);
                EXPECT_EQ(f[2], 0x17);
            }
            EXPECT_EQ(V(f.begin() + 3, f.begin() + 8), V({0x0E, 0x33, 0x15, 0x93, 0x02}));
            if (kind != '?') {
                // The text as it stands, every "_" of the samples (all before amounts) as the
                // three-bar sign, zeros after it.
                V field;
                for (char ch : kind == '!' ? lines[i].substr(1) : lines[i])
                    field.push_back(ch == '_' ? 0x8A : uint8_t(ch));
                // The field is the frame size less 9: eight leading bytes and the check byte. For
                // example, 49 - 9 = 40 on the first layout and 29 - 9 = 20 for its bold lines.
                field.resize(f.size() - 9, 0);
                EXPECT_EQ(V(f.begin() + 8, f.end() - 1), field) << i;
            }
            if (kind == '?') {
                // On the first model the bytes 8..43 are 0x9A, except 24, 25 and 26, which are
                // 0x9C, 0x9D and 0x9E around mark 25.
                for (size_t p = c.barFrom; p < c.barTo; ++p) {
                    const uint8_t expected = p == c.mark - 1   ? 0x9C
                                             : p == c.mark     ? 0x9D
                                             : p == c.mark + 1 ? 0x9E
                                                               : 0x9A;
                    EXPECT_EQ(f[p], expected) << p;
                }
            }
        }
        // The register put every line on its paper, so none was refused.
        EXPECT_EQ(peer.Paper().size(), c.lines);
        EXPECT_EQ(op.panels[1], kOk);
    }
}

// Edge cases. An empty line is 40 zero bytes, and 60 characters are cut to the 40-byte field. A
// lone "!" is a bold frame of 20 zeros. A "?" line has 0x9A at byte 8 whatever follows. A "%" line
// uses command 0x2F, with 0x04 at byte 8 and the text from byte 9, and only 20 of its characters
// are kept. A "$" line is 67 bytes, with 0x05 at byte 8 and 57 dashes, whatever text follows.
TEST_F(Operations, LineKindsAndEdges) {
    ChooseModel("КВАРН-ФР-К");
    struct Case {
        std::string line;
        size_t size;
        uint8_t command;
        std::function<void(const V&)> check;
    } cases[] = {
        {"", 49, 0x17, [](const V& f) { EXPECT_EQ(V(f.begin() + 8, f.end() - 1), V(40, 0)); }},
        {std::string(60, 'x'), 49, 0x17,
         [](const V& f) { EXPECT_EQ(V(f.begin() + 8, f.end() - 1), V(40, 'x')); }},
        {"!", 29, 0x12, [](const V& f) { EXPECT_EQ(V(f.begin() + 8, f.end() - 1), V(20, 0)); }},
        {"?anything", 49, 0x17, [](const V& f) { EXPECT_EQ(f[8], 0x9A); }},
        {"%abc", 50, 0x2F,
         [](const V& f) {
             EXPECT_EQ(f[1], 0x2F);
             EXPECT_EQ(f[8], 0x04);
             V field{'a', 'b', 'c'};
             field.resize(40, 0);
             EXPECT_EQ(V(f.begin() + 9, f.end() - 1), field);
         }},
        {"%" + std::string(30, 'y'), 50, 0x2F,
         [](const V& f) {
             EXPECT_EQ(V(f.begin() + 9, f.begin() + 29), V(20, 'y'));
             EXPECT_EQ(f[29], 0);
         }},
        {"$whatever", 67, 0x2F,
         [](const V& f) {
             EXPECT_EQ(f[1], 0x40);
             EXPECT_EQ(f[8], 0x05);
             EXPECT_EQ(V(f.begin() + 9, f.end() - 1), V(57, '-'));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        peer.Clear();
        // One trailing break makes exactly one line, so each case yields a single frame.
        op.memo2 = c.line + "\n";
        Print();
        const auto frames = peer.Frames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].size(), c.size);
        EXPECT_EQ(frames[0][2], c.command);
        c.check(frames[0]);
    }
}

TEST_F(Operations, ThreeBarSignOnlyForTheLastUnderscoreBeforeADigit) {
    ChooseModel("КВАРН-ФР-К");
    struct Case {
        Text line;
        std::vector<size_t> bars;  // field positions that become 8Ah
    } cases[] = {
        {" _1", {1}},    {W("Ы_2"), {1}}, {"_1", {}},  // first in the field
        {"a_1", {}},                                   // after another character
        {" _ ", {}},                                   // followed by a blank
        {" _1 _!", {}},               // the last one does not qualify, the earlier is not looked at
        {" _1 _x", {4}},              // any byte with bits 4 and 5 set counts after it
        {"x_ _9", {3}},  {" _", {}},  // followed by nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        peer.Clear();
        op.memo2 = c.line + "\n";
        Print();
        const V f = peer.Frames().at(0);
        // Every byte of the line lands at frame position 8 + i. It is unchanged unless its
        // position is listed in bars.
        for (size_t i = 0; i < c.line.size(); ++i) {
            const bool bar = std::find(c.bars.begin(), c.bars.end(), i) != c.bars.end();
            EXPECT_EQ(f[8 + i], bar ? 0x8A : uint8_t(c.line[i])) << i;
        }
    }
}

// With no model chosen, the plain, bold and bar lines send no frame, yet each of the five lines
// still counts an enquiry. The font line's field comes out as zeros, and the rule line keeps its
// 67-byte form.
TEST_F(Operations, WithoutALayoutOnlyFontAndRuleLinesGoOut) {
    op.memo2 = "plain\n!bold\n?bar\n%font\n$rule\n";
    Print();
    const auto frames = peer.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size(), 50u);
    EXPECT_EQ(V(frames[0].begin() + 9, frames[0].end() - 1), V(40, 0));
    EXPECT_EQ(frames[1].size(), 67u);
    EXPECT_EQ(peer.EnqCount(), 5u);
}

TEST_F(Operations, EmptyMemoIsRefusedAndALineBreakIsOneLine) {
    // An empty memo is refused before any contact with the register.
    Print();
    EXPECT_EQ(op.errors, std::vector<Text>({msg::kNoText}));
    EXPECT_EQ(peer.EnqCount(), 0u);
    ChooseModel("КВАРН-ФР-К");
    // A lone line break is one empty line, so one frame goes out.
    op.memo2 = "\n";
    Print();
    EXPECT_EQ(peer.Frames().size(), 1u);
}

TEST_F(Operations, LinesAreReadWhenTheirTurnComes) {
    ChooseModel("КВАРН-ФР-К");
    op.memo2 = "one\ntwo\n";
    int probes = 0;
    // onEvents is called while Print runs. On its second call the memo is swapped for a three-line
    // one.
    op.onEvents = [&] {
        if (++probes == 2) op.memo2 = "one\nTWO\nthree\n";
    };
    Print();
    const auto frames = peer.Frames();
    ASSERT_EQ(frames.size(), 2u);  // the count was taken at the start
    // The second frame carries "TWO" from the new memo, so each line's text is read only when that
    // line is sent.
    EXPECT_EQ(frames[1][8], 'T');
}

TEST_F(Operations, FeedAndCut) {
    // Each pair is a requested count and the byte the frame must carry: values are clamped into
    // 1..30. So 31 goes to 30, and 0 and -4 go to 1.
    for (auto [lines, count] : {std::pair{30, 0x1E}, {5, 5}, {0, 1}, {31, 30}, {-4, 1}}) {
        peer.Clear();
        ops.Feed(lines);
        EXPECT_EQ(peer.Frames().at(0), BuildFrame(0x29, {0x02, uint8_t(count)})) << lines;
        // The entry before the last in the panel history is the wait-for-reply message, so it was
        // shown before the final result.
        EXPECT_EQ(op.panelHistory[1].at(op.panelHistory[1].size() - 2), msg::kWaitReply);
    }
    peer.Clear();
    ops.Cut();
    // A cut is one fixed frame with no enquiry before it.
    EXPECT_EQ(peer.Frames().at(0), V(kCutFrame.begin(), kCutFrame.end()));
    EXPECT_EQ(peer.EnqCount(), 0u);
    EXPECT_EQ(op.panels[1], kOk);
}

TEST_F(NoPaper, AnErrorOnOneLineDoesNotStopTheRest) {
    ChooseModel("КВАРН-ФР-К");
    // The plain middle line is the one the fixture's register fails.
    op.memo2 = "!one\nplain\n!three\n";
    Print();
    EXPECT_EQ(peer.Frames().size(), 3u);
    EXPECT_EQ(op.panels[1], kOk);  // the last line's answer
    // Only the two bold lines reach the paper, yet all three frames were sent.
    EXPECT_EQ(peer.Paper().size(), 2u);
}

}  // namespace
}  // namespace kvarn
