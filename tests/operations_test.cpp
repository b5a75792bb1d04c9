/*
 * Checks the register operations end to end: each fixture wires a serial line, a fake operator
 * panel and a RegisterLink into a RegisterService, then checks the frames the service writes and
 * the texts it leaves on the fake operator. The Operations fixture talks to an in-process emulated
 * register and reads back its recorded frames, paper and ENQ count; calling peer.Clear() between
 * cases keeps one case's frames out of the next. ScriptedAnswers instead feeds hand-built answers
 * through a pseudo-terminal pair, so that short, refused or missing replies can be tried. Model
 * layouts, sample receipts, date and timeout conversions, receipt files and memo line splitting
 * are also checked as plain functions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "operations/DateTimeText.h"
#include "operations/InputError.h"
#include "operations/ReceiptFile.h"
#include "operations/RegisterService.h"
#include "operations/Texts.h"
#include "protocol/Frame.h"
#include "protocol/HexText.h"
#include "protocol/Messages.h"
#include "tests/Answers.h"
#include "tests/FakeOperator.h"
#include "tests/PtyPair.h"
#include "tests/RegisterPeer.h"

namespace kvarn {
namespace {

using test::FakeOperator;
using V = std::vector<uint8_t>;

// The panel text expected after a command the register accepted; tests compare it with
// op.panels[1].
const Text kOk = W("Команда выполнена.Ошибок нет.");

// Appends the check byte computed over every byte so far, so a test can spell out a frame without
// it and compare it with what the peer recorded.
V WithCheck(V frame) {
    frame.push_back(CheckByte(frame, frame.size()));
    return frame;
}

// The operations against the emulated register in this process.
class Operations : public testing::Test {
  protected:
    // Subclasses such as NoPaper pass options that make the emulator fail chosen commands;
    // everything else uses RegisterPeer's defaults.
    explicit Operations(emu::RegisterOptions options = test::RegisterPeer::DefaultOptions())
        : peer(std::move(options)) {
        // The link's pause returns at once, so the tests never wait on it.
        link.SetPause([](uint32_t) {});
        line.SetPortName(peer.Device());
        line.SetBaudRateValue(115200);
        // The port must open on the emulator's device before any operation can reach it.
        EXPECT_TRUE(line.OpenPort());
    }
    // AdaptToModel picks the layout that later prints use, and it may also replace memo2 with the
    // model's sample.
    void ChooseModel(const char* utf8) { ops.AdaptToModel(W(utf8)); }
    void Print() { ops.PrintReceipt(op.PrintText()); }
    // Members are built in declaration order: the emulator comes first so Device() exists, link
    // needs line and op, and ops needs link.
    test::RegisterPeer peer;
    TSerialLine line;
    FakeOperator op;
    RegisterLink link{line, op};
    RegisterService ops{link};
};

// --- printing ----------------------------------------------------------------------------

TEST_F(Operations, TheTwoSpelledOutFramesAreExact) {
    ChooseModel("КВАРН-ФР-К");
    // One plain line and one bold line ('!'), the bold one holding an amount after '_'.
    op.memo2 = W("ВСЕГО:   \n!ИТОГ       _100.00\n");
    Print();
    const auto frames = peer.Frames();
    ASSERT_EQ(frames.size(), 2u);

    // Plain line: byte 1 is 0x2E = 46, the frame size 49 less three; byte 2 is the line command
    // 0x17; the text starts at offset 8 and is zero-padded to 48 bytes: 8 header bytes, 40 text
    // bytes and 1 check byte make 49.
    V plain = {0x02, 0x2E, 0x17, 0x0E, 0x33, 0x15, 0x93, 0x02, 0xC2,
               0xD1, 0xC5, 0xC3, 0xCE, 0x3A, 0x20, 0x20, 0x20};
    plain.resize(48, 0x00);
    EXPECT_EQ(frames[0], WithCheck(plain));
    EXPECT_EQ(frames[0].size(), 49u);

    // Bold line: 0x1A = 26 = 29 − 3, with command 0x12 and the '!' dropped. The four letters, 7
    // blanks, the '_' turned into 0x8A and "100.00" make 18 bytes, so two zeros fill the 20-byte
    // bold field.
    V bold = {0x02, 0x1A, 0x12, 0x0E, 0x33, 0x15, 0x93, 0x02, 0xC8, 0xD2, 0xCE, 0xC3};
    bold.insert(bold.end(), 7, 0x20);
    bold.insert(bold.end(), {0x8A, 0x31, 0x30, 0x30, 0x2E, 0x30, 0x30, 0x00, 0x00});
    EXPECT_EQ(frames[1], WithCheck(bold));
    EXPECT_EQ(frames[1].size(), 29u);
    EXPECT_EQ(op.panels[1], kOk);
    // One ENQ per line, two in all.
    EXPECT_EQ(peer.EnqCount(), 2u);
}

// Each sample printed on its model: one frame per line, of the size and kind its first
// character asks for, and the register took every one.
TEST_F(Operations, WholeSampleReceiptsOnEachLayout) {
    // Per model: the line count of its sample, the plain and bold frame sizes, the span [barFrom,
    // barTo) of a '?' bar line and the mark at the middle of its three special bytes.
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
        // ChooseModel loads the model's sample into memo2, and that sample is what gets printed.
        ChooseModel(c.model);
        Print();
        const auto frames = peer.Frames();
        const auto lines = MemoLines(op.memo2);
        ASSERT_EQ(lines.size(), c.lines);
        ASSERT_EQ(frames.size(), c.lines);
        for (size_t i = 0; i < lines.size(); ++i) {
            const V& f = frames[i];
            // Every frame ends with the check byte over all the bytes before it.
            EXPECT_EQ(f.back(), CheckByte(f, f.size() - 1));
            // An empty line counts as a plain line.
            const char kind = lines[i].empty() ? ' ' : lines[i][0];
            if (kind == '!') {
                EXPECT_EQ(f.size(), c.boldFrame);
                EXPECT_EQ(f[2], 0x12);
            } else {
                EXPECT_EQ(f.size(), c.lineFrame);
                EXPECT_EQ(f[2], 0x17);
            }
            // Bytes 3 to 7 are the same in every line frame on every layout.
            EXPECT_EQ(V(f.begin() + 3, f.begin() + 8), V({0x0E, 0x33, 0x15, 0x93, 0x02}));
            if (kind != '?') {
                // The text as it stands, every "_" of the samples (all before amounts) as the
                // three-bar sign, zeros after it.
                V field;
                for (char ch : kind == '!' ? lines[i].substr(1) : lines[i])
                    field.push_back(ch == '_' ? 0x8A : uint8_t(ch));
                // The field is the frame less its 8 header bytes and the check byte, for example
                // 49 − 9 = 40.
                field.resize(f.size() - 9, 0);
                EXPECT_EQ(V(f.begin() + 8, f.end() - 1), field) << i;
            }
            if (kind == '?') {
                for (size_t p = c.barFrom; p < c.barTo; ++p) {
                    // For КВАРН-ФР-К, mark is 25, so offsets 24, 25 and 26 hold 0x9C, 0x9D and
                    // 0x9E, while 8–23 and 27–43 hold 0x9A.
                    const uint8_t expected = p == c.mark - 1   ? 0x9C
                                             : p == c.mark     ? 0x9D
                                             : p == c.mark + 1 ? 0x9E
                                                               : 0x9A;
                    EXPECT_EQ(f[p], expected) << p;
                }
            }
        }
        // One paper line per frame shows that the emulator printed every line.
        EXPECT_EQ(peer.Paper().size(), c.lines);
        EXPECT_EQ(op.panels[1], kOk);
    }
}

TEST_F(Operations, LineKindsAndEdges) {
    ChooseModel("КВАРН-ФР-К");
    // An empty line gives 40 zeros, and a 60-character line is cut to 40. A lone '!' gives a
    // 20-zero bold field, and a '?' line ignores its own text.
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
             // A '%' line is a 50-byte frame with byte 1 = 0x2F = 47 = 50 − 3 and 0x04 at byte 8;
             // its text, without the '%', starts at offset 9 in a 40-byte field.
             EXPECT_EQ(f[1], 0x2F);
             EXPECT_EQ(f[8], 0x04);
             V field{'a', 'b', 'c'};
             field.resize(40, 0);
             EXPECT_EQ(V(f.begin() + 9, f.end() - 1), field);
         }},
        {"%" + std::string(30, 'y'), 50, 0x2F,
         [](const V& f) {
             // Only 20 of the 30 characters reach the field; field position 20 (offset 29) is
             // already zero.
             EXPECT_EQ(V(f.begin() + 9, f.begin() + 29), V(20, 'y'));
             EXPECT_EQ(f[29], 0);
         }},
        {"$whatever", 67, 0x2F,
         [](const V& f) {
             // A '$' line is 67 bytes (0x40 = 64 = 67 − 3) with 0x05 at byte 8, and its 57 bytes
             // are all '-' whatever text follows the '$'.
             EXPECT_EQ(f[1], 0x40);
             EXPECT_EQ(f[8], 0x05);
             EXPECT_EQ(V(f.begin() + 9, f.end() - 1), V(57, '-'));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        peer.Clear();
        // The trailing break makes MemoLines yield exactly this one line.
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
    // Only the last '_' of a line is examined. It qualifies when it is not first in the field and
    // follows a blank or a byte like 'Ы' rather than 'a'. The byte after it must have bits 4 and 5
    // set (mask 0x30), as digits and 'x' do, while '!' and ' ' do not.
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
        for (size_t i = 0; i < c.line.size(); ++i) {
            const bool bar = std::find(c.bars.begin(), c.bars.end(), i) != c.bars.end();
            // Every other position carries the line's byte unchanged from offset 8.
            EXPECT_EQ(f[8 + i], bar ? 0x8A : uint8_t(c.line[i])) << i;
        }
    }
}

// With no model chosen there is no layout, so plain, bold and bar lines send no frame but each
// still gets an ENQ; the '%' line goes out with an all-zero text field.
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
    // memo2 starts empty, so printing stops with kNoText before any ENQ.
    Print();
    EXPECT_EQ(op.errors, std::vector<Text>({msg::kNoText}));
    EXPECT_EQ(peer.EnqCount(), 0u);
    ChooseModel("КВАРН-ФР-К");
    // A lone line break is one empty plain line, sent as one frame.
    op.memo2 = "\n";
    Print();
    EXPECT_EQ(peer.Frames().size(), 1u);
}

TEST_F(Operations, LinesAreReadWhenTheirTurnComes) {
    ChooseModel("КВАРН-ФР-К");
    op.memo2 = "one\ntwo\n";
    int probes = 0;
    // onEvents runs while the print is under way. At its second call the memo is swapped, so the
    // second frame carries 'T' from the new text, and "three" is never sent.
    op.onEvents = [&] {
        if (++probes == 2) op.memo2 = "one\nTWO\nthree\n";
    };
    Print();
    const auto frames = peer.Frames();
    ASSERT_EQ(frames.size(), 2u);  // the count was taken at the start
    EXPECT_EQ(frames[1][8], 'T');
}

TEST_F(Operations, FeedAndCut) {
    // The line count is held to 1..30: 30 gives 0x1E, 31 gives 30, and both 0 and −4 give 1.
    for (auto [lines, count] : {std::pair{30, 0x1E}, {5, 5}, {0, 1}, {31, 30}, {-4, 1}}) {
        peer.Clear();
        ops.Feed(lines);
        EXPECT_EQ(peer.Frames().at(0), BuildFrame(0x29, {0x02, uint8_t(count)})) << lines;
        // The panel showed kWaitReply just before the final answer text.
        EXPECT_EQ(op.panelHistory[1].at(op.panelHistory[1].size() - 2), msg::kWaitReply);
    }
    peer.Clear();
    ops.Cut();
    EXPECT_EQ(peer.Frames().at(0), V(kCutFrame.begin(), kCutFrame.end()));
    // Cut goes out with no ENQ counted.
    EXPECT_EQ(peer.EnqCount(), 0u);
    EXPECT_EQ(op.panels[1], kOk);
}

class NoPaper : public Operations {
  protected:
    static emu::RegisterOptions Options() {
        auto o = test::RegisterPeer::DefaultOptions();
        // The emulator answers every plain-line command 0x17 with error code 0x6B, while bold
        // lines (0x12) still print.
        o.fails[0x17] = 0x6B;
        return o;
    }
    NoPaper() : Operations(Options()) {}
};

TEST_F(NoPaper, AnErrorOnOneLineDoesNotStopTheRest) {
    ChooseModel("КВАРН-ФР-К");
    op.memo2 = "!one\nplain\n!three\n";
    Print();
    // All three lines are still sent, and only the two bold lines reach the paper; the panel shows
    // the answer to the last line.
    EXPECT_EQ(peer.Frames().size(), 3u);
    EXPECT_EQ(op.panels[1], kOk);  // the last line's answer
    EXPECT_EQ(peer.Paper().size(), 2u);
}

// --- models ------------------------------------------------------------------------------

TEST_F(Operations, ReadyRegisterNamesTheModelAndGetsItsSample) {
    struct Case {
        const char* name;
        uint8_t lineWidth;
        std::optional<Sample> sample;
    } cases[] = {
        {"КВАРН-МИНИ-ФР-К", 50, Sample::Memo6}, {"kvarn-mini-fr-k", 40, Sample::Memo3},
        {"КВАРН-950-К", 40, std::nullopt},      {"ВИЛТ-01К", 48, std::nullopt},
        {"КВАРН-КИОСК-ФР-К", 48, std::nullopt},
    };
    // Each case builds its own emulator, line, operator, link and service, so Connect meets that
    // model; the fixture's peer plays no part here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emu::RegisterOptions o;
        o.modelName = W(c.name);
        test::RegisterPeer reg(o);
        TSerialLine l;
        FakeOperator o2;
        RegisterLink lk(l, o2);
        RegisterService ro(lk);
        lk.SetPause([](uint32_t) {});
        o2.memo2 = "typed";
        // Connect asks the register for its name and adapts the service to it. A lowercase Latin
        // name is not recognised and gets width 40 and Memo3, as an empty name does.
        lk.Connect(reg.Device(), "115200");
        EXPECT_EQ(o2.caption, W(c.name) + W("  ПЕЧАТЬ"));
        EXPECT_EQ(o2.model, W(c.name));
        EXPECT_EQ(ro.Layout().LineWidth, c.lineWidth);
        // A model with a sample replaces the typed memo; one without a sample leaves "typed" in
        // place.
        EXPECT_EQ(o2.memo2, c.sample ? SampleText(*c.sample) : "typed");
    }
}

TEST_F(Operations, FailedOrShortDeviceTypeAnswers) {
    // The caption is set first, so its change after Connect shows.
    op.caption = msg::kStartCaption;
    // Six characters or fewer leave the empty name.
    emu::RegisterOptions o;
    o.modelName = "";
    test::RegisterPeer reg(o);
    TSerialLine l;
    RegisterLink lk(l, op);
    RegisterService ro(lk);
    lk.SetPause([](uint32_t) {});
    lk.Connect(reg.Device(), "115200");
    // An empty name leaves only the suffix in the caption and falls back to width 40 and Memo3.
    EXPECT_EQ(op.caption, W("  ПЕЧАТЬ"));
    EXPECT_EQ(op.model, "");
    EXPECT_EQ(ro.Layout().LineWidth, 40);
    EXPECT_EQ(op.memo2, SampleText(Sample::Memo3));
}

TEST(Models, TableBoxAndSelection) {
    // The table has 12 rows, while the box offers only 9 names.
    EXPECT_EQ(ModelTable().size(), 12u);
    ASSERT_EQ(ModelBoxItems().size(), 9u);
    EXPECT_EQ(ModelBoxItems()[2], W("КВАРН-КОМБО-ФР-К"));
    // In every row the frame size is the width plus 9 (8 header bytes and a check byte), and the
    // bold width is half the line width.
    for (const ModelRow& row : ModelTable()) {
        EXPECT_EQ(row.layout.LineFrameSize, row.layout.LineWidth + 9);
        EXPECT_EQ(row.layout.BoldFrameSize, row.layout.BoldWidth + 9);
        EXPECT_EQ(row.layout.BoldWidth * 2, row.layout.LineWidth);
    }
    // The last two layout values, 23 and 44, match the mark and barTo used for ГЕЛВО-ФР-К in
    // WholeSampleReceiptsOnEachLayout.
    EXPECT_EQ(ModelRowFor(W("ГЕЛВО-ФР-К")).layout, (PrintLayout{40, 20, 49, 29, 23, 44}));
    EXPECT_EQ(ModelRowFor(W("АСПД КВАРН-М")).sample, Sample::Memo5);
    EXPECT_EQ(ModelRowFor(W("КВАРН-LIGHT-ФР-К")).sample, std::nullopt);
    EXPECT_EQ(ModelRowFor("").sample, Sample::Memo3);
    // КВАРН-ФР gets the 25/44 values used there for КВАРН-ФР-К.
    EXPECT_EQ(ModelRowFor(W("КВАРН-ФР")).layout, (PrintLayout{40, 20, 49, 29, 25, 44}));

    // No port is opened, because AdaptToModel needs only the operator.
    TSerialLine line;
    FakeOperator op;
    RegisterLink link(line, op);
    RegisterService ops(link);
    op.memo2 = "typed";
    ops.AdaptToModel(W("КВАРН-LIGHT-ФР-К"));
    EXPECT_EQ(op.memo2, "typed");
    // An unfinished name still switches memo2 to Memo3 and is stored as given.
    ops.AdaptToModel(W("КВАРН-М"));  // typing on the way to a name
    EXPECT_EQ(op.memo2, SampleText(Sample::Memo3));
    EXPECT_EQ(ops.ModelName(), W("КВАРН-М"));
}

// This is the bitwise reflected CRC-32 with polynomial 0xEDB88320 and all-ones start and final
// XOR, as zlib computes it. 0u - (crc & 1) is all ones only when the low bit is set, so the
// polynomial is XORed in only then.
uint32_t Crc32(const std::string& s) {
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : s) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Each sample's text is pinned down by line count, widest line, byte count and CRC; Memo4 and
// Memo5 share both size and CRC.
TEST(Samples, AreExactlyTheReceiptsLaidOutForEachModel) {
    struct Case {
        Sample sample;
        size_t lines, widest, bytes;
        uint32_t crc;
    } cases[] = {
        {Sample::Memo3, 16, 36, 506, 0x1d96f383}, {Sample::Memo4, 16, 48, 605, 0x6c1192ee},
        {Sample::Memo5, 16, 48, 605, 0x6c1192ee}, {Sample::Memo6, 15, 50, 579, 0x54c6bf97},
        {Sample::Memo7, 17, 32, 457, 0x7de1e8ea},
    };
    for (const auto& c : cases) {
        const auto& lines = SampleLines(c.sample);
        EXPECT_EQ(lines.size(), c.lines);
        size_t widest = 0;
        for (const Text& l : lines) widest = std::max(widest, l.size());
        EXPECT_EQ(widest, c.widest);
        const Text text = SampleText(c.sample);
        EXPECT_EQ(text.size(), c.bytes);
        EXPECT_EQ(Crc32(text), c.crc);
        // Splitting the joined text gives the same line count, even for Memo7, whose last line is
        // empty.
        EXPECT_EQ(MemoLines(text).size(), c.lines);
        EXPECT_NE(std::find(lines.begin(), lines.end(), W("ВСЕГО:   ")), lines.end());
    }
    EXPECT_EQ(SampleLines(Sample::Memo3)[1], "        ");
    EXPECT_EQ(SampleLines(Sample::Memo7)[1], "        ");
    EXPECT_EQ(SampleLines(Sample::Memo6)[1], "");
    EXPECT_EQ(SampleLines(Sample::Memo7).back(), "");
}

// --- status ------------------------------------------------------------------------------

// A status answer body with the given data bytes (1-based positions).
V StatusBody(std::map<size_t, uint8_t> bytes, size_t size = 46) {
    // Byte 0 is the command 0x11 and byte 1 the result. Data position k goes to index 1 + k, so
    // position 1 lands at index 2, and the default 46 data bytes make a 48-byte body.
    V body{0x11, 0x00};
    body.resize(2 + size, 0);
    for (auto [k, v] : bytes) body[1 + k] = v;
    return body;
}

class ScriptedAnswers : public testing::Test {
  protected:
    void SetUp() override {
        // The service talks to the slave end of a pty, and SetInputTimeout(30) bounds its wait
        // when nothing answers.
        line.SetPortName(pty.SlavePath());
        ASSERT_TRUE(line.OpenPort());
        line.SetInputTimeout(30);
        link.SetPause([](uint32_t) {});
    }
    std::vector<Text> Status(const V& body) {
        // The scripted answer is written from another thread while QueryStatus waits for it.
        std::thread peer = pty.WriteSoon(test::RegisterAnswer(body));
        ops.QueryStatus();
        peer.join();
        // After the join, whatever the service wrote is read off, so the next case starts with an
        // empty pty.
        pty.ReadUntilQuiet(5);
        return op.memo1;
    }
    test::PtyPair pty;
    TSerialLine line;
    FakeOperator op;
    RegisterLink link{line, op};
    RegisterService ops{link};
};

TEST_F(ScriptedAnswers, SixLinesFromTheAnswer) {
    // Position 14 is the mode, 15 the submode, 24–26 the day, month and year, 27–28 the hour and
    // minute, and 31–34 the serial number, low byte first (0x39, 0x30 → 0x3039 = 12345). Positions
    // 41–46 hold the INN, and six 0xFF bytes read as not entered.
    const auto lines = Status(StatusBody({{14, 0x04},
                                          {15, 0x00},
                                          {24, 0x0A},
                                          {25, 0x0B},
                                          {26, 0x0B},
                                          {27, 0x12},
                                          {28, 0x16},
                                          {31, 0x39},
                                          {32, 0x30},
                                          {41, 0xFF},
                                          {42, 0xFF},
                                          {43, 0xFF},
                                          {44, 0xFF},
                                          {45, 0xFF},
                                          {46, 0xFF}}));
    EXPECT_EQ(lines,
              std::vector<Text>({W("РЕЖИМ ФР -Закрытая смена."), W("ПОДРЕЖИМ ФР -Бумага есть."),
                                 W("ДАТА В ФР  10.11.11"), W("ВРЕМЯ В ФР  18-22"),
                                 W("ЗАВ.НОМЕР  12345"), W("ИНН   НЕ ВВЕДЕН")}));
}

TEST_F(ScriptedAnswers, FieldEdges) {
    // Modes and submodes without a text show as two hex digits (0x18 → "18", 0x0A → "0A"). Date
    // bytes print in decimal, so 0xFF gives 255. Four 0xFF serial bytes read as −1, a signed
    // 32-bit value. 0xFE then five 0xFF is the 48-bit value 2^48 − 2 = 281474976710654. A zero INN
    // has two blanks after the label, not three.
    struct Case {
        std::map<size_t, uint8_t> bytes;
        size_t line;
        const char* expected;
    } cases[] = {
        {{{14, 0x18}}, 0, "РЕЖИМ ФР -18"},
        {{{14, 0x0A}}, 0, "РЕЖИМ ФР -0A"},
        {{{14, 0x09}}, 0, "РЕЖИМ ФР -Режим разрешения тех.обнуления."},
        {{{15, 0x04}}, 1, "ПОДРЕЖИМ ФР -04"},
        {{{15, 0x03}}, 1, "ПОДРЕЖИМ ФР -После активного отсутствия бумаги."},
        {{{24, 1}, {25, 2}, {26, 0}}, 2, "ДАТА В ФР  01.02.00"},
        {{{24, 0xFF}, {25, 2}, {26, 0}}, 2, "ДАТА В ФР  255.02.00"},
        {{{27, 0}, {28, 5}}, 3, "ВРЕМЯ В ФР  00-05"},
        {{{31, 0xFF}, {32, 0xFF}, {33, 0xFF}, {34, 0xFF}}, 4, "ЗАВ.НОМЕР  -1"},
        {{}, 4, "ЗАВ.НОМЕР  0"},
        {{}, 5, "ИНН  0"},
        {{{41, 0xFE}, {42, 0xFF}, {43, 0xFF}, {44, 0xFF}, {45, 0xFF}, {46, 0xFF}},
         5,
         "ИНН  281474976710654"},
    };
    for (const auto& c : cases) {
        const auto lines = Status(StatusBody(c.bytes));
        // A full answer always yields six lines.
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[c.line], W(c.expected));
    }
}

TEST_F(ScriptedAnswers, ShortOrMissingAnswers) {
    // Only the command and result bytes arrive, so nothing is decoded; the panel shows the text
    // for result 0x50.
    EXPECT_EQ(Status({0x11, 0x50}), std::vector<Text>({msg::kNoStatusReply}));
    EXPECT_EQ(op.panels[1], W("Идет печать предыдущей команды."));
    // 45 data bytes, one short of 46, are also refused.
    EXPECT_EQ(Status(StatusBody({}, 45)), std::vector<Text>({msg::kNoStatusReply}));
    // No writer thread runs, so the read times out, and the panel falls back to kDefaultResult.
    ops.QueryStatus();  // nothing answers
    EXPECT_EQ(op.memo1, std::vector<Text>({msg::kNoStatusReply}));
    EXPECT_EQ(op.panels[1], msg::kDefaultResult);
    // A full answer with an error code is still decoded.
    EXPECT_EQ(Status([] {
                  V b = StatusBody({});
                  b[1] = 0x50;
                  return b;
              }())
                  .size(),
              6u);
}

TEST_F(Operations, StatusFromTheEmulator) {
    // The values come from the emulator's default state.
    ops.QueryStatus();
    ASSERT_EQ(op.memo1.size(), 6u);
    EXPECT_EQ(op.memo1[0], W("РЕЖИМ ФР -Закрытая смена."));
    EXPECT_EQ(op.memo1[5], W("ИНН  1234567890"));
}

// --- date, time, reset -------------------------------------------------------------------

TEST_F(Operations, PcClockFillsBothFields) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 112 and 2 give year 12 and month 03.
    t.tm_year = 112, t.tm_mon = 2, t.tm_mday = 7, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 3;
    EXPECT_EQ(DateText(t), "07.03.12");
    EXPECT_EQ(TimeText(t), "09:05:03");
}

// What the register gets for each text: day, month and two-digit year; hour, minute, second.
TEST_F(Operations, DateAndTimeFrames) {
    enum Kind { SetDate, Confirm, SetTime };
    // A four-digit year is sent as its last two digits (2026 → 26). One-digit day, month and hour
    // are accepted, missing seconds go out as 0, and 29.02.24 is accepted because 2024 is a leap
    // year.
    struct Case {
        Kind kind;
        std::string text;
        V frame;
    } cases[] = {
        {SetDate, "25.12.11", BuildFrame(0x22, {0x19, 0x0C, 0x0B})},
        {Confirm, "25.12.11", BuildFrame(0x23, {0x19, 0x0C, 0x0B})},
        {SetDate, "12.12.2026", BuildFrame(0x22, {12, 12, 26})},
        {SetDate, "1.2.2011", BuildFrame(0x22, {1, 2, 11})},
        {SetDate, "29.02.24", BuildFrame(0x22, {29, 2, 24})},
        {SetDate, "31.12.2099", BuildFrame(0x22, {31, 12, 99})},
        {SetTime, "23:59:59", BuildFrame(0x21, {0x17, 0x3B, 0x3B})},
        {SetTime, "7:08:09", BuildFrame(0x21, {7, 8, 9})},
        {SetTime, "12:00", BuildFrame(0x21, {12, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        peer.Clear();
        const auto reply = c.kind == SetDate   ? ops.SetDate(c.text)
                           : c.kind == Confirm ? ops.ConfirmDate(c.text)
                                               : ops.SetTime(c.text);
        // A non-empty reply means the text was accepted and sent.
        ASSERT_TRUE(reply);
        EXPECT_EQ(peer.Frames(), std::vector<V>({c.frame}));
    }
    peer.Clear();
    EXPECT_TRUE(ops.TechnicalReset().Ok());
    EXPECT_EQ(peer.Frames(), std::vector<V>({V(kResetFrame.begin(), kResetFrame.end())}));
    EXPECT_EQ(op.panels[1], kOk);
}

TEST_F(Operations, SetAndConfirmDateOnTheRegister) {
    // After SetDate the register waits for the same date to be confirmed, as its mode text shows.
    EXPECT_TRUE(ops.SetDate("25.12.11")->Ok());
    EXPECT_EQ(op.panels[1], kOk);
    ops.QueryStatus();
    EXPECT_EQ(op.memo1[0], W("РЕЖИМ ФР -Ожидание подтверждения ввода даты."));
    // A differing date is refused, and the register keeps waiting.
    EXPECT_FALSE(ops.ConfirmDate("26.12.11")->Ok());
    EXPECT_EQ(op.panels[1], W("Не совпадает дата."));
    EXPECT_TRUE(ops.ConfirmDate("25.12.11")->Ok());
    EXPECT_EQ(op.panels[1], kOk);
    ops.QueryStatus();
    EXPECT_EQ(op.memo1[2], W("ДАТА В ФР  25.12.11"));
}

// Nothing that is not a real date or time of day reaches the register.
TEST_F(Operations, EmptyOrBadFieldsSendNothing) {
    // Empty fields return an empty reply and report kNoDate or kNoTime instead of throwing.
    EXPECT_FALSE(ops.SetDate(""));
    EXPECT_FALSE(ops.ConfirmDate(""));
    EXPECT_FALSE(ops.SetTime(""));
    EXPECT_EQ(op.errors, std::vector<Text>({msg::kNoDate, msg::kNoDate, msg::kNoTime}));

    // The day is checked against its month and leap years (29.02.25, 31.04.26), the month must be
    // 1..12 and the year 2000..2099. Day and month take one or two digits, and the year two or
    // four.
    struct Case {
        std::string text;
        Text why;
    } badDates[] = {
        {"32.12.26", msg::kBadDay},       {"29.02.25", msg::kBadDay},
        {"31.04.26", msg::kBadDay},       {"0.1.26", msg::kBadDay},
        {"1.13.26", msg::kBadMonth},      {"1.0.26", msg::kBadMonth},
        {"1.1.1999", msg::kBadYear},      {"1.1.2100", msg::kBadYear},
        {"05.06.27x", msg::kBadDateForm}, {"1.1.202", msg::kBadDateForm},
        {"aa.bb.cc", msg::kBadDateForm},  {"01.02.", msg::kBadDateForm},
        {"25/12/11", msg::kBadDateForm},  {"123.1.26", msg::kBadDateForm},
        {"1..26", msg::kBadDateForm},
    };
    for (const auto& c : badDates) {
        try {
            ops.SetDate(c.text);
            ADD_FAILURE() << c.text;
        } catch (const InputError& e) {
            // The message is the reason, a blank, and the text in double quotes.
            EXPECT_EQ(std::string(e.what()), c.why + " \"" + c.text + "\"");
        }
    }
    // The hour may be one digit, minutes and seconds must be two, seconds may be left out, and no
    // part may be signed or padded with blanks.
    struct TimeCase {
        std::string text;
        Text why;
    } badTimes[] = {
        {"25:00:00", msg::kBadTime},     {"12:60", msg::kBadTime},
        {"12:00:60", msg::kBadTime},     {"12", msg::kBadTimeForm},
        {"12:5", msg::kBadTimeForm},     {"12:5:07", msg::kBadTimeForm},
        {" 1: 2:-0", msg::kBadTimeForm}, {"1:02:03:04", msg::kBadTimeForm},
        {"123:00", msg::kBadTimeForm},
    };
    for (const auto& c : badTimes) {
        try {
            ops.SetTime(c.text);
            ADD_FAILURE() << c.text;
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.why + " \"" + c.text + "\"");
        }
    }
    EXPECT_TRUE(peer.Frames().empty());
    EXPECT_EQ(peer.EnqCount(), 0u);
}

// --- exchange parameters -----------------------------------------------------------------

TEST(TimeoutCoding, BothDirections) {
    // Bytes 0–150 stand for their own value, and each step above adds 150. For example, 0x97 (151)
    // gives 300, 0xF8 (248) gives (248 − 149) × 150 = 14850 and 0xF9 gives 15000, while 0xFA and
    // above have no text.
    struct Read {
        int byte;
        const char* text;
    } reads[] = {{0, "0"},        {100, "100"},    {0x96, "150"}, {0x97, "300"},
                 {0xF8, "14850"}, {0xF9, "15000"}, {0xFA, ""},    {0xFF, ""}};
    for (auto r : reads) EXPECT_EQ(TimeoutText(r.byte), r.text) << r.byte;
    struct Set {
        const char* text;
        int byte;
    } sets[] = {{"0", 0},        {"150", 0x96},   {"151", 0x96},   {"299", 0x96}, {"300", 0x97},
                {"14999", 0xF8}, {"15000", 0xF9}, {"20000", 0x64}, {"", 0x64},    {"200", 0x96}};
    for (auto s : sets) EXPECT_EQ(TimeoutByte(s.text), s.byte) << s.text;
    // Every byte from 0 to 249 survives a round trip through its text.
    for (int b = 0; b <= 249; ++b) EXPECT_EQ(TimeoutByte(TimeoutText(b)), b) << b;
    EXPECT_THROW(TimeoutByte("2x"), ConvertError);
}

TEST_F(Operations, SetThenReadParametersAndTheSpeedBoxFollows) {
    EXPECT_TRUE(ops.SetExchangeParams("19200", "200").Ok());
    // 19200 goes out as speed code 3, and 200 rounds down to 0x96.
    EXPECT_EQ(peer.Frames().at(0), BuildFrame(0x14, {0x00, 0x03, 0x96}));
    EXPECT_EQ(op.panels[1], kOk);
    EXPECT_EQ(op.speed, "19200");
    const ParamsOutcome out = ops.ReadExchangeParams();
    ASSERT_TRUE(out.params);
    EXPECT_EQ(out.params->speedCode, 3);
    EXPECT_EQ(op.paramSpeed, std::optional<Text>("19200"));
    // Reading back gives 150, the value the register stored, not the 200 that was typed.
    EXPECT_EQ(op.timeout, "150");
}

// A speed that is not in the list, or a timeout that is not a number, never leaves the PC.
TEST_F(Operations, BadParametersSendNothing) {
    // Unlisted or empty speeds and negative timeouts throw InputError; a timeout that is not a
    // number throws ConvertError.
    EXPECT_THROW(ops.SetExchangeParams("1234", "100"), InputError);
    EXPECT_THROW(ops.SetExchangeParams("", "100"), InputError);
    EXPECT_THROW(ops.SetExchangeParams("9600", "abc"), ConvertError);
    EXPECT_THROW(ops.SetExchangeParams("9600", "-5"), InputError);
    EXPECT_TRUE(peer.Frames().empty());
    // The speed box keeps the fixture's 115200.
    EXPECT_EQ(op.speed, "115200");
}

TEST_F(ScriptedAnswers, ReadingParameterAnswers) {
    auto read = [&](V data, uint8_t result = 0x00) {
        // The answer body is command 0x15, the result byte, then the speed code and timeout byte.
        V body{0x15, result};
        body.insert(body.end(), data.begin(), data.end());
        std::thread peer = pty.WriteSoon(test::RegisterAnswer(body));
        const ParamsOutcome out = ops.ReadExchangeParams();
        peer.join();
        pty.ReadUntilQuiet(5);
        return out;
    };
    EXPECT_TRUE(read({0x02, 0x64}).params);
    // Speed code 2 shows as 9600.
    EXPECT_EQ(op.paramSpeed, std::optional<Text>("9600"));
    EXPECT_EQ(op.timeout, "100");
    EXPECT_TRUE(read({0x12, 0xFA}).params);  // only the lower digit counts
    EXPECT_EQ(op.paramSpeed, std::optional<Text>("9600"));
    EXPECT_EQ(op.timeout, "");
    EXPECT_TRUE(read({0x08, 0x10}).params);  // outside the list: the box shows none
    EXPECT_EQ(op.paramSpeed, std::nullopt);
    EXPECT_TRUE(read({0x0B, 0x10}).params);
    EXPECT_EQ(op.paramSpeed, std::nullopt);
    const int shown = op.paramsShown;
    EXPECT_FALSE(read({0x05}).params);  // too short: nothing changes
    EXPECT_FALSE(read({}).params);
    EXPECT_FALSE(read({0x02, 0x64}, 0x50).params);  // the register refused
    // Short, empty or refused answers leave the shown parameters untouched.
    EXPECT_EQ(op.paramsShown, shown);
}

// --- receipt files -----------------------------------------------------------------------

TEST(ReceiptFiles, ReadAndWrite) {
    const std::string dir = testing::TempDir() + "/receipts";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/r.txt";
    // Saving turns each "\n" into "\r\n" and ends the file with a line break.
    SaveReceipt(path, W("ИТОГ\n  \nend"));
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), W("ИТОГ\r\n  \r\nend\r\n"));
    EXPECT_EQ(LoadReceipt(path), W("ИТОГ\r\n  \r\nend\r\n"));

    std::ofstream(dir + "/utf8.txt") << "\xEF\xBB\xBFИТОГ\n";
    // A UTF-8 byte-order mark is dropped on load.
    EXPECT_EQ(LoadReceipt(dir + "/utf8.txt"), W("ИТОГ\n"));
    std::ofstream(dir + "/plain.txt") << "ИТОГ\r";
    // A lone "\r" is kept, because loading does not rewrite line breaks.
    EXPECT_EQ(LoadReceipt(dir + "/plain.txt"), W("ИТОГ\r"));

    EXPECT_THROW(LoadReceipt(dir + "/missing.txt"), FileError);
    try {
        SaveReceipt(dir + "/no/such/dir/x.txt", "x");
        ADD_FAILURE();
    } catch (const FileError& e) {
        // A failed save names the path in its FileError message.
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + dir + "/no/such/dir/x.txt");
    }
    EXPECT_EQ(LoadReceipt(path), W("ИТОГ\r\n  \r\nend\r\n"));  // the old file survives
    std::ofstream(dir + "/big.txt") << std::string(kMemoCapacity + 1, 'x');
    // A file one byte over kMemoCapacity is refused.
    EXPECT_THROW(LoadReceipt(dir + "/big.txt"), FileError);
}

TEST(MemoLinesTest, BreaksAndTheLastEmptyLine) {
    EXPECT_EQ(MemoLines(""), std::vector<Text>());
    // A lone break is one empty line, and a text without a final break still ends a line.
    EXPECT_EQ(MemoLines("\n"), std::vector<Text>({""}));
    // "\r\n", "\r" and "\n" each end one line, so "\r\n" never yields an extra empty line.
    EXPECT_EQ(MemoLines("a\r\nb\rc\nd"), std::vector<Text>({"a", "b", "c", "d"}));
    // A final break adds no line, so "a\n\n" gives "a" and one empty line.
    EXPECT_EQ(MemoLines("a\n\n"), std::vector<Text>({"a", ""}));
}

}  // namespace
}  // namespace kvarn
