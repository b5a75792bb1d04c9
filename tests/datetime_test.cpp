// Date, time and technical reset: what reaches the register, and what never does.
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

// DateText and TimeText read a std::tm: tm_year 112 counts from 1900, so the year prints as 12,
// and tm_mon 2 is zero-based, so the month prints as 03. Every field is padded to two digits.
TEST_F(Operations, PcClockFillsBothFields) {
    std::tm t{};
    t.tm_year = 112, t.tm_mon = 2, t.tm_mday = 7, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 3;
    EXPECT_EQ(DateText(t), "07.03.12");
    EXPECT_EQ(TimeText(t), "09:05:03");
}

// What the register gets for each text: day, month and two-digit year; hour, minute, second.
TEST_F(Operations, DateAndTimeFrames) {
    enum Kind { SetDate, Confirm, SetTime };
    struct Case {
        Kind kind;
        std::string text;
        // The one frame the register should get: a command byte, then the three fields as numbers.
        // "25.12.11" becomes 0x19, 0x0C, 0x0B, and "12.12.2026" keeps only 26.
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
        // Clearing before each case means the comparison below sees only the frames from this
        // case's call.
        peer.Clear();
        // kind picks the operation, so set and confirm of the same text can be checked to differ
        // only in the command byte.
        const auto reply = c.kind == SetDate   ? ops.SetDate(c.text)
                           : c.kind == Confirm ? ops.ConfirmDate(c.text)
                                               : ops.SetTime(c.text);
        ASSERT_TRUE(reply);
        EXPECT_EQ(peer.Frames(), std::vector<V>({c.frame}));
    }
    peer.Clear();
    // A technical reset sends the fixed kResetFrame bytes and shows kOk, like a successful date.
    EXPECT_TRUE(ops.TechnicalReset().Ok());
    EXPECT_EQ(peer.Frames(), std::vector<V>({V(kResetFrame.begin(), kResetFrame.end())}));
    EXPECT_EQ(op.panels[1], kOk);
}

// Order matters here: after SetDate the status reports that a date confirmation is awaited. A
// ConfirmDate with a different date fails, and only the matching date is accepted and then shown.
TEST_F(Operations, SetAndConfirmDateOnTheRegister) {
    EXPECT_TRUE(ops.SetDate("25.12.11")->Ok());
    EXPECT_EQ(op.panels[1], kOk);
    ops.QueryStatus();
    EXPECT_EQ(op.memo1[0], W("РЕЖИМ ФР -Ожидание подтверждения ввода даты."));
    EXPECT_FALSE(ops.ConfirmDate("26.12.11")->Ok());
    EXPECT_EQ(op.panels[1], W("Не совпадает дата."));
    EXPECT_TRUE(ops.ConfirmDate("25.12.11")->Ok());
    EXPECT_EQ(op.panels[1], kOk);
    ops.QueryStatus();
    EXPECT_EQ(op.memo1[2], W("ДАТА В ФР  25.12.11"));
}

// Nothing that is not a real date or time of day reaches the register.
TEST_F(Operations, EmptyOrBadFieldsSendNothing) {
    // Empty text gives an empty result and queues an error rather than throwing, as the errors
    // list shows in call order.
    EXPECT_FALSE(ops.SetDate(""));
    EXPECT_FALSE(ops.ConfirmDate(""));
    EXPECT_FALSE(ops.SetTime(""));
    EXPECT_EQ(op.errors, std::vector<Text>({msg::kNoDate, msg::kNoDate, msg::kNoTime}));

    const bool date = true, time = false;
    struct Case {
        bool isDate;
        std::string text;
        Text why;
    } bad[] = {
        {date, "32.12.26", msg::kBadDay},        {date, "29.02.25", msg::kBadDay},
        {date, "31.04.26", msg::kBadDay},        {date, "0.1.26", msg::kBadDay},
        {date, "1.13.26", msg::kBadMonth},       {date, "1.0.26", msg::kBadMonth},
        {date, "1.1.1999", msg::kBadYear},       {date, "1.1.2100", msg::kBadYear},
        {date, "05.06.27x", msg::kBadDateForm},  {date, "1.1.202", msg::kBadDateForm},
        {date, "aa.bb.cc", msg::kBadDateForm},   {date, "01.02.", msg::kBadDateForm},
        {date, "25/12/11", msg::kBadDateForm},   {date, "123.1.26", msg::kBadDateForm},
        {date, "1..26", msg::kBadDateForm},      {time, "25:00:00", msg::kBadTime},
        {time, "12:60", msg::kBadTime},          {time, "12:00:60", msg::kBadTime},
        {time, "12", msg::kBadTimeForm},         {time, "12:5", msg::kBadTimeForm},
        {time, "12:5:07", msg::kBadTimeForm},    {time, " 1: 2:-0", msg::kBadTimeForm},
        {time, "1:02:03:04", msg::kBadTimeForm}, {time, "123:00", msg::kBadTimeForm},
    };
    // Each bad text must throw InputError. ADD_FAILURE runs only when no exception comes. The
    // message is the reason, a space, then the text in quotes, as in kBadDay followed by
    // "32.12.26" in quotes.
    for (const auto& c : bad) {
        try {
            c.isDate ? ops.SetDate(c.text) : ops.SetTime(c.text);
            ADD_FAILURE() << c.text;
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.why + " \"" + c.text + "\"");
        }
    }
    // peer is not cleared in this test, so these checks cover the empty calls too: no frame and no
    // ENQ went out.
    EXPECT_TRUE(peer.Frames().empty());
    EXPECT_EQ(peer.EnqCount(), 0u);
}

}  // namespace
}  // namespace kvarn
