/*
 * Checks the protocol layer's text and framing helpers against fixed expectations: Windows-1251
 * conversion in both directions, checked against the system codepage, the register's display
 * character table, the hexadecimal and decimal parsers with their error messages, the frame
 * builders with their XOR check byte, and the result-code message table. Each test calls the
 * helpers directly with literal inputs, so no device, port or shared state is involved.
 */
#include <gtest/gtest.h>

#include "protocol/Cp1251.h"
#include "protocol/DeviceText.h"
#include "protocol/Frame.h"
#include "protocol/HexText.h"
#include "protocol/Messages.h"
#include "protocol/ResultCodes.h"
#include "tests/SystemCodepage.h"

namespace kvarn {
namespace {

// --- Windows-1251 ------------------------------------------------------------------------

TEST(Cp1251, EveryByteDecodesAsTheSystemLibraryDoes) {
    // Counts the bytes the system oracle could decode, so the final check can tell a real
    // comparison from one where the system library returned nothing for every byte.
    int compared = 0;
    for (int b = 0; b < 256; ++b) {
        const std::string expected = test::SystemCp1251ToUtf8(uint8_t(b));
        if (expected.empty()) continue;  // 98h has no character
        EXPECT_EQ(Utf8FromCp1251(std::string(1, char(b))), expected) << std::hex << b;
        ++compared;
    }
    EXPECT_GE(compared, 255);  // an oracle that knows nothing proves nothing
}

TEST(Cp1251, EveryByteSurvivesARoundTrip) {
    std::string all;
    // Byte 0 is left out. Every other byte appears once, in order, including the one the oracle
    // above could not decode, and the round trip must return all 255 unchanged.
    for (int b = 1; b < 256; ++b) all += char(b);
    EXPECT_EQ(Cp1251FromUtf8(Utf8FromCp1251(all)), all);
}

TEST(Cp1251, CharactersWithoutACodeBecomeQuestionMarks) {
    // The euro sign has a single-byte code in this codepage. Only characters with no code at all
    // become question marks.
    EXPECT_EQ(Cp1251FromUtf8("a€b"),
              "a\x88"
              "b");
    // Each character without a code becomes one question mark, not one per UTF-8 byte, so two CJK
    // characters give two.
    EXPECT_EQ(Cp1251FromUtf8("日本"), "??");
    EXPECT_EQ(Cp1251FromUtf8("x\xFFy"), "x?y");   // malformed
    EXPECT_EQ(Cp1251FromUtf8("\xD0"), "?");       // cut off
    EXPECT_EQ(Cp1251FromUtf8("\xC0\xAF"), "??");  // overlong
    // A four-byte sequence outside the Basic Multilingual Plane still yields a single question
    // mark.
    EXPECT_EQ(Cp1251FromUtf8("😀"), "?");
    EXPECT_EQ(W("Ёё№"), "\xA8\xB8\xB9");
}

TEST(Cp1251, TellsUtf8FromWindows1251) {
    // Plain ASCII is valid UTF-8 yet must not count as looking like UTF-8. Only text with
    // multibyte sequences passes LooksLikeUtf8.
    EXPECT_TRUE(LooksLikeUtf8("ИТОГ"));
    EXPECT_FALSE(LooksLikeUtf8(W("ИТОГ")));
    EXPECT_FALSE(LooksLikeUtf8("plain ascii"));
    EXPECT_TRUE(IsValidUtf8("plain ascii"));
}

// --- device text -------------------------------------------------------------------------

TEST(DeviceText, DecodingFollowsTheRegistersTable) {
    // Builds the expected table. Printable ASCII passes through, the two quote-like bytes 27h and
    // 60h both show as a backquote, B9h and every byte from C0h up pass through, and every other
    // byte becomes a space.
    for (int b = 0; b < 256; ++b) {
        char expected = ' ';
        if ((b >= 0x20 && b <= 0x26) || (b >= 0x28 && b <= 0x5F) || (b >= 0x61 && b <= 0x7A))
            expected = char(b);
        if (b == 0x27 || b == 0x60) expected = '`';
        if (b == 0xB9 || b >= 0xC0) expected = char(b);
        EXPECT_EQ(DecodeDeviceText(uint8_t(b)), expected) << std::hex << b;
    }
    // Encoding is checked for one high byte only, which must come back as the same value.
    EXPECT_EQ(EncodeDeviceText('\xC8'), 0xC8);
}

// --- numbers from text -------------------------------------------------------------------

TEST(HexText, HEXStr2Int) {
    // The parser must accept an optional leading dollar, either letter case and up to eight
    // digits. FFFFFFFF wraps to -1 as a 32-bit signed value, and empty text gives 0.
    struct Case {
        std::string text;
        int32_t value;
    } cases[] = {{"", 0},     {"1A", 26},       {"$FF", 255},
                 {"ff", 255}, {"FFFFFFFF", -1}, {"7FFFFFFF", 2147483647},
                 {"00", 0},   {"0A", 10}};
    for (const auto& c : cases) EXPECT_EQ(HEXStr2Int(c.text), c.value) << c.text;
    struct Bad {
        std::string text, message;
    } bad[] = {{"1G", "'$1G' is not a valid integer value"},
               {"$", "'$' is not a valid integer value"},
               {"123456789", "'$123456789' is not a valid integer value"},
               {" 1", "'$ 1' is not a valid integer value"}};
    // Each bad input must throw ConvertError, whose message shows the text with exactly one
    // leading dollar whether or not one was typed. For example, nine digits exceed the eight
    // allowed and are refused as '$123456789'.
    for (const auto& c : bad) {
        try {
            HEXStr2Int(c.text);
            ADD_FAILURE() << c.text;
        } catch (const ConvertError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// Unlike HEXStr2Int, any failure here yields 0 instead of throwing. A trailing h is accepted, and
// twelve digits fit the 64-bit result.
TEST(HexText, HexToIntNeverFails) {
    struct Case {
        std::string text;
        int64_t value;
    } cases[] = {{"00000000000A", 10},
                 {"ffh", 255},
                 {"12G4", 0},
                 {"", 0},
                 {"FFFFFFFFFFFE", 0xFFFFFFFFFFFE},
                 {"H", 0}};
    for (const auto& c : cases) EXPECT_EQ(HexToInt(c.text), c.value) << c.text;
}

// Leading blanks and a sign are allowed. Trailing blanks, a lone sign, a hex prefix, a decimal
// point and values beyond 32 bits must all throw.
TEST(HexText, StrToIntTakesDecimalWithBlankAndSign) {
    EXPECT_EQ(StrToInt("9600"), 9600);
    EXPECT_EQ(StrToInt(" 5"), 5);
    EXPECT_EQ(StrToInt("-3"), -3);
    EXPECT_EQ(StrToInt("+07"), 7);
    for (std::string bad : {"", "9600x", "1.", " ", "-", "12 ", "0x10", "99999999999"})
        EXPECT_THROW(StrToInt(bad), ConvertError) << bad;
}

// The rule these cases pin down is a comparison on the last character. Those sorting at or before
// '.' get nothing, later ones get a stop, and empty text stays empty.
TEST(HexText, FullStopIsAddedAfterLettersButNotAfterPunctuation) {
    EXPECT_EQ(WithFullStop("'9600x' is not a valid integer value"),
              "'9600x' is not a valid integer value.");
    EXPECT_EQ(WithFullStop("done."), "done.");
    EXPECT_EQ(WithFullStop("why?"), "why?.");  // "?" sorts after "."
    EXPECT_EQ(WithFullStop("a-"), "a-");       // "-" sorts before "."
    EXPECT_EQ(WithFullStop(W("Нет")), W("Нет."));
    EXPECT_EQ(WithFullStop(""), "");
    // ByteHex gives two upper-case digits, with a leading zero below 10h.
    EXPECT_EQ(ByteHex(0x0A), "0A");
    EXPECT_EQ(ByteHex(0xFF), "FF");
}

// --- frames ------------------------------------------------------------------------------

TEST(Frame, BuildersAndCheckBytes) {
    using V = std::vector<uint8_t>;
    // Turns any byte container, such as the fixed frame constants, into a vector so whole frames
    // compare with one EXPECT_EQ.
    auto v = [](auto a) { return V(a.begin(), a.end()); };
    const V oneData = BuildFrame(0x29, {0x02});
    ASSERT_EQ(oneData.size(), 9u);
    EXPECT_EQ(oneData[1], 0x06);
    // The last byte must be the XOR of every byte from index 1 up to the one before it, which the
    // loop recomputes for indices 1 to 7.
    uint8_t x = 0;
    for (size_t i = 1; i <= 7; ++i) x ^= oneData[i];
    EXPECT_EQ(oneData[8], x);

    // The fixed frames keep the same rule. For example, 01h XOR FCh gives the FDh that ends the
    // device-type frame.
    EXPECT_EQ(v(kDeviceTypeFrame), V({0x02, 0x01, 0xFC, 0xFD}));
    EXPECT_EQ(v(kResetFrame), V({0x02, 0x01, 0x16, 0x17}));
    EXPECT_EQ(v(kStatusFrame), V({0x02, 0x05, 0x11, 0x0E, 0x33, 0x15, 0x93, 0xAF}));
    EXPECT_EQ(v(kCutFrame), V({0x02, 0x06, 0x25, 0x0E, 0x33, 0x15, 0x93, 0x01, 0x99}));
    EXPECT_EQ(v(kReadParamsFrame), V({0x02, 0x06, 0x15, 0x0E, 0x33, 0x15, 0x93, 0x00, 0xA8}));
    EXPECT_EQ(BuildFrame(0x22, {0x19, 0x0C, 0x0B}),
              V({0x02, 0x08, 0x22, 0x0E, 0x33, 0x15, 0x93, 0x19, 0x0C, 0x0B, 0x8F}));
}

// --- result codes ------------------------------------------------------------------------

TEST(ResultCodes, TableIsCompleteOrderedAndSharedWhereItShouldBe) {
    // The pairwise check requires strictly ascending codes, so a duplicate or a misplaced entry
    // both fail.
    EXPECT_EQ(ResultCodeCount(), 159u);
    for (size_t i = 1; i < ResultCodeCount(); ++i) EXPECT_LT(ResultCodeAt(i - 1), ResultCodeAt(i));
    // Messages are compared exactly, so the table's wording, spacing and case must be kept as they
    // stand.
    EXPECT_EQ(ResultMessage("00"), W("Команда выполнена.Ошибок нет."));
    EXPECT_EQ(ResultMessage("93"), W("Восстановление ОЗУ прошло успешно."));
    EXPECT_EQ(ResultMessage("C7"), W("Поле не редактируется в данном режиме."));
    EXPECT_EQ(ResultMessage("4C"), W("переполнение накопления по обороту в смене."));
    EXPECT_EQ(ResultMessage("C2"), W("Преышение напряжения в блоке питания."));
    // These five codes must share one message.
    for (std::string code : {"67", "80", "81", "82", "83"})
        EXPECT_EQ(ResultMessage(code), W("Ошибка связи с ФП.")) << code;
    // Unknown codes, lower-case hex, empty text and words all fall back to the default message, so
    // the lookup is case-sensitive.
    for (std::string code : {"0C", "2F", "95", "C8", "FF", "", "0a", "нет связи"})
        EXPECT_EQ(ResultMessage(code), msg::kDefaultResult) << code;
}

}  // namespace
}  // namespace kvarn
