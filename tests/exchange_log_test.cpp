#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "protocol/ExchangeLog.h"

namespace {

using kvarn::ExchangeBursts;
using kvarn::ExchangeLine;

// The time stamp as kvarn-cli has always written it, with printf's "%10.3f" as the oracle;
// ties and values that outgrow the column included.
TEST(ExchangeLog, TimeStampIsPrintfsTenDotThree) {
    const double times[] = {0,          0.0005,   0.0625,     1.0005,      2.5,
                            12.3456789, 999.9995, 999999.999, 1234567.891, 98765432.1,
                            0.1 + 0.2,  1e-9,     314.15926,  7.0000001,   100000.0004};
    for (double ms : times) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%10.3f PC> 05", ms);
        EXPECT_EQ(ExchangeLine(ms, true, " 05"), expected) << ms;
        std::snprintf(expected, sizeof expected, "%10.3f <FR 15 06", ms);
        EXPECT_EQ(ExchangeLine(ms, false, " 15 06"), expected) << ms;
    }
}

struct Bytes {
    double at;
    bool sent;
    std::vector<uint8_t> data;
};

struct BurstCase {
    const char* name;
    std::vector<Bytes> in;
    std::vector<std::string> lines;  // after a final flush
};

TEST(ExchangeLog, BytesOneWayWithoutAPauseShareALine) {
    const BurstCase cases[] = {
        {"nothing", {}, {}},
        {"one byte", {{1.0, true, {0x05}}}, {"     1.000 PC> 05"}},
        {"answer in pieces",
         {{1.0, true, {0x05}},
          {1.5, false, {0x15}},
          {3.0, false, {0x02, 0x1F}},
          {4.9, false, {0x43}}},
         {"     1.000 PC> 05", "     1.500 <FR 15 02 1F 43"}},
        {"a pause of exactly the limit keeps the line",
         {{0, false, {0x01}}, {2.0, false, {0x02}}},
         {"     0.000 <FR 01 02"}},
        {"a longer pause starts a new line",
         {{0, false, {0x01}}, {2.001, false, {0x02}}},
         {"     0.000 <FR 01", "     2.001 <FR 02"}},
        {"the other way starts a new line at once",
         {{0, true, {0x02, 0x05}}, {0.1, false, {0x06}}, {0.2, true, {0x06}}},
         {"     0.000 PC> 02 05", "     0.100 <FR 06", "     0.200 PC> 06"}},
        {"no bytes at all make no line", {{5.0, true, {}}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeBursts bursts;
        std::vector<std::string> lines;
        for (const auto& b : c.in)
            if (auto line = bursts.Add(b.sent, b.data.data(), uint32_t(b.data.size()), b.at))
                lines.push_back(*line);
        if (auto line = bursts.Flush()) lines.push_back(*line);
        EXPECT_EQ(lines, c.lines);
        EXPECT_FALSE(bursts.Pending());
    }
}

// The window flushes a burst once it is over, so that the log follows live; the lines must
// be those that waiting for the next bytes would have given.
TEST(ExchangeLog, FlushingAnEndedBurstChangesNoLine) {
    const uint8_t b = 0x15;
    ExchangeBursts bursts;
    bursts.Add(false, &b, 1, 10.0);
    EXPECT_FALSE(bursts.Ended(12.0));
    EXPECT_TRUE(bursts.Ended(12.01));
    EXPECT_EQ(bursts.Flush(), "    10.000 <FR 15");
    EXPECT_FALSE(bursts.Ended(50.0));
    EXPECT_EQ(bursts.Add(false, &b, 1, 12.5), std::nullopt);
    EXPECT_EQ(bursts.Flush(), "    12.500 <FR 15");
}

}  // namespace
