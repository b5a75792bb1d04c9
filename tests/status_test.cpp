// The status command and its six lines.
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

// Bytes at fixed offsets become the six lines: 14 the mode, 15 the submode, 24 to 26 the date, 27
// and 28 the time, 31 to 34 the serial number and 41 to 46 the last number; here 0x0A 0x0B 0x0B
// prints as 10.11.11, and 0x39 0x30 read low byte first give 0x3039, which is 12345.
TEST_F(ScriptedAnswers, SixLinesFromTheAnswer) {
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
    // Six bytes of 0xFF print the fixed not-entered text, with one more space after the label than
    // a numeric value gets.
    EXPECT_EQ(lines,
              std::vector<Text>({W("РЕЖИМ ФР -Закрытая смена."), W("ПОДРЕЖИМ ФР -Бумага есть."),
                                 W("ДАТА В ФР  10.11.11"), W("ВРЕМЯ В ФР  18-22"),
                                 W("ЗАВ.НОМЕР  12345"), W("ИНН   НЕ ВВЕДЕН")}));
}

// Each case sets only the listed bytes, and an empty map leaves the fields at zero; a mode or
// submode with no text prints as two hex digits, date and time print in decimal with at least two
// digits, the serial number is signed so four 0xFF give -1, and 0xFE then five 0xFF read low byte
// first give 2^48 - 2.
TEST_F(ScriptedAnswers, FieldEdges) {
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
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[c.line], W(c.expected));
    }
}

TEST_F(ScriptedAnswers, ShortOrMissingAnswers) {
    // A two-byte answer is too short to decode, yet its error code still puts a message on panel
    // 1.
    EXPECT_EQ(Status({0x11, 0x50}), std::vector<Text>({msg::kNoStatusReply}));
    EXPECT_EQ(op.panels[1], W("Идет печать предыдущей команды."));
    // A body shorter than the last byte the decoder reads (46) is treated like no answer.
    EXPECT_EQ(Status(StatusBody({}, 45)), std::vector<Text>({msg::kNoStatusReply}));
    // With no reply at all, memo1 holds the single no-reply line and panel 1 goes back to the
    // default result.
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

// Fed by the emulator rather than by scripted bytes; only the first and last lines are checked.
TEST_F(Operations, StatusFromTheEmulator) {
    ops.QueryStatus();
    ASSERT_EQ(op.memo1.size(), 6u);
    EXPECT_EQ(op.memo1[0], W("РЕЖИМ ФР -Закрытая смена."));
    EXPECT_EQ(op.memo1[5], W("ИНН  1234567890"));
}

}  // namespace
}  // namespace kvarn
