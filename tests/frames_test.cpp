// Print frames and the date and time texts, as pure functions: text in, bytes out.
#include <gtest/gtest.h>

#include "operations/DateTimeText.h"
#include "operations/InputError.h"
#include "operations/Layout.h"
#include "operations/PrintFrames.h"
#include "protocol/Frame.h"

namespace kvarn {
namespace {

using V = std::vector<uint8_t>;

// CheckByte is computed over every byte of the frame so far, and the result is appended last.
V WithCheck(V frame) {
    frame.push_back(CheckByte(frame, frame.size()));
    return frame;
}

const PrintLayout& Kvarn40() {
    return ModelRowFor(W("КВАРН-ФР-К")).layout;
}

// Exact bytes of a plain frame and a bold frame for the 40-column layout.
TEST(PrintLineFrame, TheTwoSpelledOutFramesAreExact) {
    V plain = {0x02, 0x2E, 0x17, 0x0E, 0x33, 0x15, 0x93, 0x02, 0xC2,
               0xD1, 0xC5, 0xC3, 0xCE, 0x3A, 0x20, 0x20, 0x20};
    // Zero padding to 48 bytes plus the check byte gives the 49 that the size table lists for a
    // plain line on this layout.
    plain.resize(48, 0x00);
    EXPECT_EQ(PrintLineFrame(W("ВСЕГО:   "), Kvarn40()), WithCheck(plain));

    // The leading "!" makes this a bold line (command 0x12) and is not sent. The underscore before
    // 100.00 goes out as 0x8A.
    V bold = {0x02, 0x1A, 0x12, 0x0E, 0x33, 0x15, 0x93, 0x02, 0xC8, 0xD2, 0xCE, 0xC3};
    bold.insert(bold.end(), 7, 0x20);
    bold.insert(bold.end(), {0x8A, 0x31, 0x30, 0x30, 0x2E, 0x30, 0x30, 0x00, 0x00});
    EXPECT_EQ(PrintLineFrame(W("!ИТОГ       _100.00"), Kvarn40()), WithCheck(bold));
}

TEST(PrintLineFrame, SizesByKindAndLayout) {
    struct Case {
        const char* model;
        const char* line;
        size_t size;
        uint8_t command;
    } cases[] = {
        {"КВАРН-ФР-К", "plain", 49, 0x17},      {"КВАРН-ФР-К", "!bold", 29, 0x12},
        {"КВАРН-ФР-К", "?bar", 49, 0x17},       {"КВАРН-ФР-К", "%font", 50, 0x2F},
        {"КВАРН-ФР-К", "$rule", 67, 0x2F},      {"КВАРН-МИНИ-ФР-К", "plain", 59, 0x17},
        {"КВАРН-МИНИ-ФР-К", "!bold", 34, 0x12}, {"КВАРН-КОМБО-ФР-К", "plain", 57, 0x17},
    };
    for (const auto& c : cases) {
        const V f = PrintLineFrame(c.line, ModelRowFor(W(c.model)).layout);
        ASSERT_EQ(f.size(), c.size) << c.model << " " << c.line;
        // The command byte sits at index 2, after STX and the length byte.
        EXPECT_EQ(f[2], c.command);
        // The last byte must check every byte before it.
        EXPECT_EQ(f.back(), CheckByte(f, f.size() - 1));
    }
    // Without a layout only font and rule lines have a size.
    EXPECT_TRUE(PrintLineFrame("plain", PrintLayout{}).empty());
    // Plain and bold lines get an empty frame without a layout, while a font line still has its 50
    // bytes.
    EXPECT_TRUE(PrintLineFrame("!bold", PrintLayout{}).empty());
    EXPECT_EQ(PrintLineFrame("%font", PrintLayout{}).size(), 50u);
}

TEST(ThreeBarSign, OnlyTheLastUnderscoreBeforeADigit) {
    struct Case {
        Text field;
        Text expected;
    } cases[] = {
        {" _1",
         " \x8A"
         "1"},
        {"_1", "_1"},
        {"a_1", "a_1"},
        {" _ ", " _ "},
        {" _1 _!", " _1 _!"},
        {" _1 _x", " _1 \x8Ax"},
        {"x_ _9",
         "x_ \x8A"
         "9"},
        {" _", " _"},
        {W("Ы_2"), W("Ы") + "\x8A"
                            "2"},
    };
    for (const auto& c : cases) {
        // The field starts after 8 leading bytes, and the buffer is padded to kPrintBufferSize, as
        // ThreeBarSign expects.
        V buffer(8, 0);
        buffer.insert(buffer.end(), c.field.begin(), c.field.end());
        buffer.resize(kPrintBufferSize, 0);
        // Only the last underscore is a candidate. In " _1 _x" the second one is converted; in "
        // _1 _!" the last one is unfit, and the earlier one stays as it is.
        ThreeBarSign(buffer);
        EXPECT_EQ(Text(buffer.begin() + 8, buffer.begin() + 8 + long(c.expected.size())),
                  c.expected)
            << c.field;
    }
}

TEST(PrintableWidth, ByKindOfLine) {
    // Plain and bar lines have the full 40 columns, bold and font lines half of that, and a rule
    // line none.
    EXPECT_EQ(PrintableWidth("plain", Kvarn40()), 40u);
    EXPECT_EQ(PrintableWidth("?bar", Kvarn40()), 40u);
    EXPECT_EQ(PrintableWidth("!bold", Kvarn40()), 20u);
    EXPECT_EQ(PrintableWidth("%font", Kvarn40()), 20u);
    EXPECT_EQ(PrintableWidth("$rule", Kvarn40()), 0u);
}

// Where a memo line leaves the paper: past its kind's width, counted after its mark; the bar's
// stripe spans the plain width from the mark on, and a rule line prints none of its text.
TEST(FirstColumnPastPaper, ByKindOfLine) {
    const struct {
        Text line;
        std::optional<size_t> first;
    } cases[] = {
        {Text(40, 'a'), std::nullopt},
        {Text(41, 'a'), 40},
        {"!" + Text(20, 'b'), std::nullopt},
        {"!" + Text(21, 'b'), 21},
        {"%" + Text(30, 'f'), 21},
        {"?" + Text(45, 's'), 40},
        {"$", std::nullopt},
        {"$text", 1},
        {"", std::nullopt},
    };
    // For example, "!" plus 21 letters at width 20 leaves the paper at index 1 + 20 = 21. "?" plus
    // 45 letters leaves at 0 + 40 = 40, because the stripe counts from the mark.
    for (const auto& c : cases)
        EXPECT_EQ(FirstColumnPastPaper(c.line, Kvarn40()), c.first) << c.line;
    // PrintedText drops the mark; bar and rule lines print no text of their own.
    EXPECT_EQ(PrintedText("!bold"), "bold");
    EXPECT_EQ(PrintedText("?bar"), "");
    EXPECT_EQ(PrintedText("$rule"), "");
    EXPECT_EQ(PrintedText("plain"), "plain");
}

TEST(FeedFrame, ClampsToTheRange) {
    // Counts below 1 are raised to 1, and counts above 30 are lowered to 30.
    EXPECT_EQ(FeedFrame(0), BuildFrame(cmd::Feed, {0x02, 1}));
    EXPECT_EQ(FeedFrame(30), BuildFrame(cmd::Feed, {0x02, 30}));
    EXPECT_EQ(FeedFrame(99), BuildFrame(cmd::Feed, {0x02, 30}));
}

TEST(DateText, ParsesWhatTheOperatorTypes) {
    EXPECT_EQ(ParseDate("12.12.2026"), (Date{12, 12, 2026}));
    // A two-digit year is read as 20xx.
    EXPECT_EQ(ParseDate("1.2.26"), (Date{1, 2, 2026}));
    EXPECT_EQ(ParseDate("29.02.2000"), (Date{29, 2, 2000}));
    // 2100 and 2023 are not leap years, so 29 February is refused in both.
    EXPECT_THROW(ParseDate("29.02.2100"), InputError);
    EXPECT_THROW(ParseDate("29.02.23"), InputError);
    EXPECT_EQ(ParseTime("7:08:09"), (Time{7, 8, 9}));
    // Missing seconds are taken as 0, and hour 24 is refused.
    EXPECT_EQ(ParseTime("23:59"), (Time{23, 59, 0}));
    EXPECT_THROW(ParseTime("24:00"), InputError);
}

}  // namespace
}  // namespace kvarn
