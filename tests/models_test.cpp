// The model query, the layout chosen for each model, and the receipt samples.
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

// For each model name the register reports, the test connects through an emulated register and
// checks four things: the caption is the name plus the print suffix, the model field holds the
// name, the line width is the one chosen for it, and the memo is either replaced by the model's
// sample or left alone. The Latin lowercase spelling matches no row, so it gets the 40-column
// default and the Kvarn40 sample.
TEST_F(Operations, ReadyRegisterNamesTheModelAndGetsItsSample) {
    struct Case {
        const char* name;
        uint8_t lineWidth;
        std::optional<Sample> sample;
    } cases[] = {
        {"КВАРН-МИНИ-ФР-К", 50, Sample::Mini50}, {"kvarn-mini-fr-k", 40, Sample::Kvarn40},
        {"КВАРН-950-К", 40, std::nullopt},       {"ВИЛТ-01К", 48, std::nullopt},
        {"КВАРН-КИОСК-ФР-К", 48, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emu::RegisterOptions o;
        o.modelName = W(c.name);
        test::RegisterPeer reg(o);
        TSerialLine l;
        FakeOperator o2;
        RegisterLink lk(l, o2);
        RegisterService ro(lk);
        // The no-op pause lets the link's waits return at once, so the connect sequence costs no
        // real time.
        lk.SetPause([](uint32_t) {});
        // A marker text in the memo shows whether connecting overwrote it: models without a sample
        // must leave "typed" in place.
        o2.memo2 = "typed";
        lk.Connect(reg.Device(), "115200");
        EXPECT_EQ(o2.caption, W(c.name) + W("  ПЕЧАТЬ"));
        EXPECT_EQ(o2.model, W(c.name));
        EXPECT_EQ(ro.Layout().LineWidth, c.lineWidth);
        EXPECT_EQ(o2.memo2, c.sample ? SampleText(*c.sample) : "typed");
    }
}

TEST_F(Operations, FailedOrShortDeviceTypeAnswers) {
    // The caption is set to the start caption beforehand, so the check below proves that
    // connecting replaced it.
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
    // With an empty name only the suffix is left in the caption, and the layout and sample fall
    // back to the 40-column Kvarn40 row.
    EXPECT_EQ(op.caption, W("  ПЕЧАТЬ"));
    EXPECT_EQ(op.model, "");
    EXPECT_EQ(ro.Layout().LineWidth, 40);
    EXPECT_EQ(op.memo2, SampleText(Sample::Kvarn40));
}

TEST(Models, TableBoxAndSelection) {
    // The table has 12 rows but the combo box offers only 9 items, so some table rows can be
    // matched by name but are not listed for choosing.
    EXPECT_EQ(ModelTable().size(), 12u);
    ASSERT_EQ(ModelBoxItems().size(), 9u);
    EXPECT_EQ(ModelBoxItems()[2], W("КВАРН-КОМБО-ФР-К"));
    for (const ModelRow& row : ModelTable()) {
        // Each row keeps two rules: a frame is its width plus 9, and the bold width is half the
        // line width (for example 40 and 20 give frames of 49 and 29).
        EXPECT_EQ(row.layout.LineFrameSize, row.layout.LineWidth + 9);
        EXPECT_EQ(row.layout.BoldFrameSize, row.layout.BoldWidth + 9);
        EXPECT_EQ(row.layout.BoldWidth * 2, row.layout.LineWidth);
    }
    EXPECT_EQ(ModelRowFor(W("ГЕЛВО-ФР-К")).layout, (PrintLayout{40, 20, 49, 29, 23, 44}));
    EXPECT_EQ(ModelRowFor(W("АСПД КВАРН-М")).sample, Sample::KvarnM48);
    EXPECT_EQ(ModelRowFor(W("КВАРН-LIGHT-ФР-К")).sample, std::nullopt);
    // An empty name gets the Kvarn40 sample, which is the fallback for names the table does not
    // know.
    EXPECT_EQ(ModelRowFor("").sample, Sample::Kvarn40);
    // This row differs from the previous layout only in its fifth field, 25 against 23.
    EXPECT_EQ(ModelRowFor(W("КВАРН-ФР")).layout, (PrintLayout{40, 20, 49, 29, 25, 44}));

    TSerialLine line;
    FakeOperator op;
    RegisterLink link(line, op);
    RegisterService ops(link);
    op.memo2 = "typed";
    // AdaptToModel can be called without a connection; a model whose row has no sample keeps
    // whatever the operator typed.
    ops.AdaptToModel(W("КВАРН-LIGHT-ФР-К"));
    EXPECT_EQ(op.memo2, "typed");
    // A partly typed name matches no row, so it takes the default Kvarn40 sample, yet ModelName
    // still stores the text exactly as given.
    ops.AdaptToModel(W("КВАРН-М"));  // typing on the way to a name
    EXPECT_EQ(op.memo2, SampleText(Sample::Kvarn40));
    EXPECT_EQ(ops.ModelName(), W("КВАРН-М"));
}

// Computes the reflected CRC-32 bit by bit: start from all ones, shift out each bit, and invert at
// the end. `0u - (crc & 1)` is all ones when the bit shifted out is 1 and zero otherwise, so the
// polynomial is XORed in only in that case.
uint32_t Crc32(const std::string& s) {
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : s) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Pins each sample by its line count, widest line, byte size and CRC, so any change to a sample's
// text fails here. Combo48 and KvarnM48 share every figure, so their texts are identical.
TEST(Samples, AreExactlyTheReceiptsLaidOutForEachModel) {
    struct Case {
        Sample sample;
        size_t lines, widest, bytes;
        uint32_t crc;
    } cases[] = {
        {Sample::Kvarn40, 16, 36, 506, 0x1d96f383},  {Sample::Combo48, 16, 48, 605, 0x6c1192ee},
        {Sample::KvarnM48, 16, 48, 605, 0x6c1192ee}, {Sample::Mini50, 15, 50, 579, 0x54c6bf97},
        {Sample::Gelvo40, 17, 32, 457, 0x7de1e8ea},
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
        // Splitting the joined text gives back the same number of lines, trailing empty line
        // included; Gelvo40 ends with one and still counts 17.
        EXPECT_EQ(MemoLines(text).size(), c.lines);
        EXPECT_NE(std::find(lines.begin(), lines.end(), W("ВСЕГО:   ")), lines.end());
    }
    // Some samples have eight spaces as their second line, while Mini50's second line is empty.
    EXPECT_EQ(SampleLines(Sample::Kvarn40)[1], "        ");
    EXPECT_EQ(SampleLines(Sample::Gelvo40)[1], "        ");
    EXPECT_EQ(SampleLines(Sample::Mini50)[1], "");
    EXPECT_EQ(SampleLines(Sample::Gelvo40).back(), "");
}

}  // namespace
}  // namespace kvarn
