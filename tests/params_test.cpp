// The register's exchange parameters: the timeout coding, setting and reading them.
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

TEST(TimeoutCoding, BothDirections) {
    struct Read {
        int byte;
        const char* text;
    } reads[] = {{0, "0"},        {100, "100"},    {0x96, "150"}, {0x97, "300"},
                 {0xF8, "14850"}, {0xF9, "15000"}, {0xFA, ""},    {0xFF, ""}};
    // Bytes 0–150 read as themselves and each step above adds 150 (0xF8 → 14850, 0xF9 → 15000);
    // bytes from 0xFA up have no text.
    for (auto r : reads) EXPECT_EQ(TimeoutText(r.byte), r.text) << r.byte;
    struct Set {
        const char* text;
        int byte;
    } sets[] = {{"0", 0},        {"150", 0x96},   {"151", 0x96},   {"299", 0x96}, {"300", 0x97},
                {"14999", 0xF8}, {"15000", 0xF9}, {"20000", 0x64}, {"", 0x64},    {"200", 0x96}};
    // Texts round down to a codable byte (151 → 0x96); an empty text or one past 15000 gives 0x64.
    for (auto s : sets) EXPECT_EQ(TimeoutByte(s.text), s.byte) << s.text;
    // Every byte from 0 to 249 comes back unchanged through its text.
    for (int b = 0; b <= 249; ++b) EXPECT_EQ(TimeoutByte(TimeoutText(b)), b) << b;
    EXPECT_THROW(TimeoutByte("2x"), ConvertError);
}

TEST_F(Operations, SetThenReadParametersAndTheSpeedBoxFollows) {
    EXPECT_TRUE(ops.SetExchangeParams("19200", "200").Ok());
    // 19200 is speed code 3, and the timeout 200 rounds down to 0x96.
    EXPECT_EQ(peer.Frames().at(0), BuildFrame(0x14, {0x00, 0x03, 0x96}));
    EXPECT_EQ(op.panels[1], kOk);
    EXPECT_EQ(op.speed, "19200");
    const ParamsOutcome out = ops.ReadExchangeParams();
    ASSERT_TRUE(out.params);
    EXPECT_EQ(out.params->speedCode, 3);
    EXPECT_EQ(op.paramSpeed, std::optional<Text>("19200"));
    // The register reports 150, the value it stored.
    EXPECT_EQ(op.timeout, "150");
}

// A speed that is not in the list, or a timeout that is not a number, never leaves the PC.
TEST_F(Operations, BadParametersSendNothing) {
    // None of these reaches the register, so no frame is recorded and the speed box stays at
    // 115200.
    EXPECT_THROW(ops.SetExchangeParams("1234", "100"), InputError);
    EXPECT_THROW(ops.SetExchangeParams("", "100"), InputError);
    EXPECT_THROW(ops.SetExchangeParams("9600", "abc"), ConvertError);
    EXPECT_THROW(ops.SetExchangeParams("9600", "-5"), InputError);
    EXPECT_TRUE(peer.Frames().empty());
    EXPECT_EQ(op.speed, "115200");
}

TEST_F(ScriptedAnswers, ReadingParameterAnswers) {
    // The answer is command 0x15, the result byte, then the speed code and timeout byte; the
    // request the service wrote is drained after each read.
    auto read = [&](V data, uint8_t result = 0x00) {
        V body{0x15, result};
        body.insert(body.end(), data.begin(), data.end());
        std::thread peer = pty.WriteSoon(test::RegisterAnswer(body));
        const ParamsOutcome out = ops.ReadExchangeParams();
        peer.join();
        pty.ReadUntilQuiet(5);
        return out;
    };
    EXPECT_TRUE(read({0x02, 0x64}).params);
    EXPECT_EQ(op.paramSpeed, std::optional<Text>("9600"));
    EXPECT_EQ(op.timeout, "100");
    // Code 0x12 reads as 2, so 9600 again, and 0xFA has no timeout text.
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
    // Short, empty or refused answers leave paramsShown unchanged.
    EXPECT_EQ(op.paramsShown, shown);
}

}  // namespace
}  // namespace kvarn
