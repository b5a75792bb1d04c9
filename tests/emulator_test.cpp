/*
 * Tests the emulated cash register at two levels. In process, the Device fixture feeds bytes one
 * at a time into an EmulatedRegister and collects both its replies and the paper events it prints.
 * Over a pseudo-terminal, a Client opens a serial line to the kvarn-emu program that
 * test::Emulator starts. The fixture builds the register lazily on the first Feed, so a test that
 * changes options must call Make to rebuild with them. The Paper tests check how events are
 * rendered as text and that ParsePaperText reads that text back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "emulator/Paper.h"
#include "emulator/Register.h"
#include "protocol/Cp1251.h"
#include "protocol/Frame.h"
#include "serial/SerialLine.h"
#include "tests/Answers.h"
#include "tests/Process.h"

namespace kvarn::emu {
namespace {

using V = std::vector<uint8_t>;

// Command and result go in front of the data, so Answer(0x17, 0) frames the two bytes {0x17,
// 0x00}. RegisterAnswer wraps them the way the link tests read them: ACK, STX, a length byte, the
// bytes, then a check byte.
V Answer(uint8_t command, uint8_t result, V data = {}) {
    data.insert(data.begin(), {command, result});
    return test::RegisterAnswer(data);
}

class Device : public testing::Test {
  protected:
    Device() { options.modelName = W("КВАРН-МИНИ-ФР-К"); }
    // Replaces any earlier register with one built from the current options. The callback appends
    // to paper, which is not cleared, so events from before a rebuild stay in it.
    void Make() {
        reg = std::make_unique<EmulatedRegister>(
            options, [this](const PaperEvent& e) { paper.push_back(e); });
    }
    // All bytes carry the same time stamp, and every reply is appended in order. Feeding a whole
    // frame therefore yields the register's complete answer.
    V Feed(const V& bytes, uint32_t at = 0) {
        if (!reg) Make();
        V out;
        for (uint8_t b : bytes) {
            const V r = reg->OnByte(b, at);
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    }
    // BuildFrame adds the framing and check byte around the command and its data.
    V Send(uint8_t command, std::initializer_list<uint8_t> data) {
        return Feed(BuildFrame(command, data));
    }
    // Read only by Make, so a change here has no effect until Make runs again.
    RegisterOptions options;
    std::unique_ptr<EmulatedRegister> reg;
    std::vector<PaperEvent> paper;
};

TEST_F(Device, EnqIsAnsweredReadyOrBusy) {
    // ENQ (0x05) gets NAK (0x15) from a ready register and ACK (0x06) from a busy one.
    EXPECT_EQ(Feed({0x05}), V({0x15}));
    options.busy = true;
    Make();
    EXPECT_EQ(Feed({0x05}), V({0x06}));
    EXPECT_EQ(Feed({0x06, 0x41}), V());  // the client's ACK and noise are ignored
}

TEST_F(Device, DeviceTypeCarriesSixFieldsThenTheName) {
    // Six fixed field bytes, followed by the model name in the register's Text encoding.
    V expected{0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    const Text name = W("КВАРН-МИНИ-ФР-К");
    expected.insert(expected.end(), name.begin(), name.end());
    EXPECT_EQ(Feed(V(kDeviceTypeFrame.begin(), kDeviceTypeFrame.end())), Answer(0xFC, 0, expected));
}

TEST_F(Device, BadFramesGetNak) {
    V badCheck(kStatusFrame.begin(), kStatusFrame.end());
    // Flipping the lowest bit of the check byte makes an otherwise whole frame fail its check, so
    // the reply is a single NAK.
    badCheck.back() ^= 1;
    EXPECT_EQ(Feed(badCheck), V({0x15}));
    // A frame that stops short is dropped when the line stays quiet.
    EXPECT_EQ(Feed({0x02, 0x05, 0x11, 0x0E}, 1000), V());
    // The deadline counts from the last byte, at 1000. At 1050 the wait is not over; at 1100 it
    // is, so the frame is refused with NAK and no deadline remains.
    EXPECT_EQ(reg->QuietDeadline(1000), std::optional<uint32_t>(100));
    EXPECT_EQ(reg->OnQuiet(1050), V());
    EXPECT_EQ(reg->OnQuiet(1100), V({0x15}));
    EXPECT_EQ(reg->QuietDeadline(1100), std::nullopt);
    // And the register is ready again afterwards.
    EXPECT_EQ(Feed({0x05}), V({0x15}));
    EXPECT_EQ(Feed({0x02, 0x00, 0x00}), V({0x15}));  // length 0: no command at all
}

TEST_F(Device, WrongPasswordAndUnknownCommands) {
    // The check byte is the XOR of the length, command and data bytes, so this frame is well
    // formed and only its password bytes 1, 2, 3, 4 are refused with 0x4F.
    EXPECT_EQ(Feed({0x02, 0x05, 0x11, 0x01, 0x02, 0x03, 0x04, 0x05 ^ 0x11 ^ 1 ^ 2 ^ 3 ^ 4}),
              Answer(0x11, 0x4F));
    // 0x40 is not a command the emulator knows; it answers with result 0x37.
    EXPECT_EQ(Send(0x40, {}), Answer(0x40, 0x37));
    // Forces command 0x11 to answer 0x50; Make is needed for the new option to apply.
    options.fails[0x11] = 0x50;
    Make();
    EXPECT_EQ(Send(0x11, {}), Answer(0x11, 0x50));
}

TEST_F(Device, StatusHasTheFieldsWhereTheProgramReadsThem) {
    const V answer = Send(0x11, {});
    // The 5 header bytes are ACK, STX, length, command and result, followed by 46 data bytes and
    // the check byte.
    ASSERT_EQ(answer.size(), 5u + 46 + 1);
    const uint8_t* data = answer.data() + 5;  // data byte k at data[k - 1]
    EXPECT_EQ(data[13], 0x04);
    EXPECT_EQ(data[14], 0x00);
    std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    // Bytes 24 to 26 hold today's day, month and two-digit year, taken from local time.
    EXPECT_EQ(data[23], now.tm_mday);
    EXPECT_EQ(data[24], now.tm_mon + 1);
    EXPECT_EQ(data[25], now.tm_year % 100);
    EXPECT_EQ(V(data + 30, data + 34), V({0x39, 0x30, 0x00, 0x00}));
    EXPECT_EQ(V(data + 40, data + 46), V({0xD2, 0x02, 0x96, 0x49, 0x00, 0x00}));
}

TEST_F(Device, DateMustBeConfirmedWithTheSameDate) {
    // 31 February does not exist, so the date is refused with 0x22.
    EXPECT_EQ(Send(0x22, {31, 2, 25}), Answer(0x22, 0x22));
    EXPECT_EQ(Send(0x23, {1, 1, 25}), Answer(0x23, 0x73));  // nothing to confirm
    // A valid date is only held, and the mode becomes 0x06 until a confirmation arrives.
    EXPECT_EQ(Send(0x22, {25, 12, 11}), Answer(0x22, 0x00));
    EXPECT_EQ(reg->Mode(), 0x06);
    // The confirmation must repeat the held date exactly; 26.12.11 against 25.12.11 gets 0x7C.
    EXPECT_EQ(Send(0x23, {26, 12, 11}), Answer(0x23, 0x7C));
    EXPECT_EQ(Send(0x23, {25, 12, 11}), Answer(0x23, 0x00));
    EXPECT_EQ(reg->Mode(), 0x04);
    const V status = Send(0x11, {});
    // Only after confirmation does the status carry the new date.
    EXPECT_EQ(V(status.begin() + 5 + 23, status.begin() + 5 + 26), V({25, 12, 11}));
    EXPECT_EQ(Send(0x21, {23, 59, 59}), Answer(0x21, 0x00));
    // 23:59:59 is the last valid time; hour 24 is out of range and gets 0x33.
    EXPECT_EQ(Send(0x21, {24, 0, 0}), Answer(0x21, 0x33));
    EXPECT_EQ(Feed(V(kResetFrame.begin(), kResetFrame.end())), Answer(0x16, 0x00));
}

TEST_F(Device, ExchangeParametersAreKept) {
    // The default answer for port 0 is {6, 100}. Setting {2, 0x96} is read back as set, and the
    // same setter refuses 0xFF with 0x33.
    EXPECT_EQ(Send(0x15, {0x00}), Answer(0x15, 0x00, {6, 100}));
    EXPECT_EQ(Send(0x14, {0x00, 2, 0x96}), Answer(0x14, 0x00));
    // The speed-changed flag reads true once, then is cleared by the read.
    EXPECT_TRUE(reg->TakeSpeedChanged());
    EXPECT_FALSE(reg->TakeSpeedChanged());
    EXPECT_EQ(Send(0x15, {0x00}), Answer(0x15, 0x00, {2, 0x96}));
    EXPECT_EQ(Send(0x14, {0x00, 0xFF, 0x64}), Answer(0x14, 0x33));
}

TEST_F(Device, PrintingGoesOnPaperUnlessThereIsNone) {
    // Each of the five commands adds exactly one paper event. The font command's second byte (4)
    // and the feed command's line count (3) become the events' counts.
    EXPECT_EQ(Send(0x17, {0x02, 'A', 'B', 0, 0}), Answer(0x17, 0x00));
    EXPECT_EQ(Send(0x12, {0x02, 'C'}), Answer(0x12, 0x00));
    EXPECT_EQ(Send(0x2F, {0x02, 0x04, 'D'}), Answer(0x2F, 0x00));
    EXPECT_EQ(Send(0x29, {0x02, 3}), Answer(0x29, 0x00));
    EXPECT_EQ(Send(0x25, {0x01}), Answer(0x25, 0x00));
    ASSERT_EQ(paper.size(), 5u);
    EXPECT_EQ(paper[0].kind, PaperKind::Plain);
    EXPECT_EQ(RenderField(paper[0].field), "AB");
    EXPECT_EQ(paper[2].count, 4);
    EXPECT_EQ(paper[3].count, 3);
    EXPECT_EQ(paper[4].kind, PaperKind::Cut);

    options.noPaper = true;
    Make();
    // With noPaper, printing is refused with 0x6B and nothing is added to paper.
    EXPECT_EQ(Send(0x17, {0x02, 'A'}), Answer(0x17, 0x6B));
    const V status = Send(0x11, {});
    EXPECT_EQ(status[5 + 14], 0x01);
}

TEST(Paper, GlyphsAndKindsAreVisible) {
    // 0x8A renders as the three-bar sign, and a Text letter renders as its UTF-8 form.
    EXPECT_EQ(RenderField(std::string("\x20\x8A"
                                      "1") +
                          W("Ы")),
              " ≡1Ы");
    EXPECT_EQ(RenderField("\x9A\x9C\x9D\x9E\x9A"), "░▒▓▒░");
    // RenderText prefixes a kind mark and the "│" margin; a Feed repeats an empty margin line once
    // per count.
    EXPECT_EQ(RenderText({PaperKind::Bold, W("ИТОГ"), 0}), "B │ИТОГ\n");
    EXPECT_EQ(RenderText({PaperKind::Feed, "", 2}), "  │\n  │\n");
    EXPECT_NE(RenderText({PaperKind::Cut, "", 0}).find("✂"), std::string::npos);
}

// What the emulator writes, the paper window reads back: every kind, glyphs included.
TEST(Paper, FormatReadsBackWhatWasWritten) {
    // Seven events read back as eight lines, because the Feed of 2 comes back as two empty plain
    // lines.
    const std::vector<PaperEvent> events = {
        {PaperKind::Plain, W("ООО \"ОБРАЗЕЦ\""), 0},
        {PaperKind::Bold, std::string("\x20\x8A") + "100.00", 0},
        {PaperKind::Font, "small", 4},
        {PaperKind::Plain, "\x9A\x9C\x9D\x9E\x9A", 0},
        {PaperKind::Plain, "", 0},
        {PaperKind::Feed, "", 2},
        {PaperKind::Cut, "", 0},
    };
    std::string text;
    for (const auto& e : events) text += RenderText(e);
    const std::vector<PaperLine> expected = {
        {PaperKind::Plain, "ООО \"ОБРАЗЕЦ\"", 0},
        {PaperKind::Bold, " ≡100.00", 0},
        {PaperKind::Font, "small", 4},
        {PaperKind::Plain, "░▒▓▒░", 0},
        {PaperKind::Plain, "", 0},
        {PaperKind::Plain, "", 0},
        {PaperKind::Plain, "", 0},
        {PaperKind::Cut, "", 0},
    };
    EXPECT_EQ(ParsePaperText(text), expected);
    // A line still being written is not read; noise is skipped.
    EXPECT_EQ(ParsePaperText("noise\n  │half"), std::vector<PaperLine>());
}

// --- the program on a pseudo-terminal ----------------------------------------------------

class Client {
  public:
    // If the port fails to open, the failure is recorded by EXPECT_TRUE, but the Client is still
    // built and later exchanges get nothing.
    explicit Client(const std::string& device, uint32_t speed = 115200) {
        line.SetPortName(device);
        line.SetBaudRateValue(speed);
        line.SetInputTimeout(100);
        EXPECT_TRUE(line.OpenPort());
    }
    V Exchange(const V& bytes, size_t expect) {
        line.SendBytes(bytes.data(), uint32_t(bytes.size()));
        V got(expect);
        // The result is shrunk to what actually arrived within the 100 ms input timeout, so
        // silence gives an empty vector.
        got.resize(line.ReceiveBytes(got.data(), uint32_t(expect)));
        return got;
    }
    TSerialLine line;
};

TEST(KvarnEmu, AnswersOnlyAtItsSpeedAndFollowsANewOne) {
    test::Emulator emu({"--speed", "9600"});
    Client client(emu.Device(), 115200);
    // At the wrong speed the emulator does not answer.
    EXPECT_EQ(client.Exchange({0x05}, 1), V());
    client.line.SetBaudRateValue(9600);
    EXPECT_EQ(client.Exchange({0x05}, 1), V({0x15}));
    // The emulator answers at its old speed, then switches. It answers again only once the client
    // moves to 115200.
    EXPECT_EQ(client.Exchange(BuildFrame(0x14, {0x00, 6, 100}), 6), Answer(0x14, 0x00));
    EXPECT_EQ(client.Exchange({0x05}, 1), V());
    client.line.SetBaudRateValue(115200);
    EXPECT_EQ(client.Exchange({0x05}, 1), V({0x15}));
}

TEST(KvarnEmu, BadFramesOnTheLine) {
    test::Emulator emu;
    Client client(emu.Device());
    client.line.SetInputTimeout(400);  // longer than the emulator's 100 ms for a cut-off frame
    V status(kStatusFrame.begin(), kStatusFrame.end());
    V badCheck = status;
    badCheck.back() ^= 0xFF;
    // A corrupted check byte on a real line also gets a single NAK.
    EXPECT_EQ(client.Exchange(badCheck, 1), V({0x15}));
    // A frame that stops short is refused once the line has been quiet.
    EXPECT_EQ(client.Exchange(V(status.begin(), status.begin() + 5), 1), V({0x15}));
    // And the register goes on as before.
    EXPECT_EQ(client.Exchange(status, 52).size(), 52u);
    // What the emulator prints reaches emu.Paper() in the format RenderText writes.
    EXPECT_EQ(client.Exchange(BuildFrame(0x17, {0x02, 'A'}), 6), Answer(0x17, 0x00));
    EXPECT_EQ(emu.Paper(), "  │A\n");
}

TEST(KvarnEmu, LinkIsMadeAndRemoved) {
    const std::string link = testing::TempDir() + "/kvarn-emu-link";
    {
        test::Emulator emu({"--link", link, "--model", "ВИЛТ-01К"});
        // The link must point at the emulator's pseudo-terminal, and the client opens it through
        // the link.
        EXPECT_EQ(std::filesystem::read_symlink(link), emu.Device());
        Client client(link);
        const V answer = client.Exchange(V(kDeviceTypeFrame.begin(), kDeviceTypeFrame.end()), 32);
        const Text name = W("ВИЛТ-01К");
        ASSERT_GT(answer.size(), 12u);
        // The model name sits after the 5 header bytes and the 6 fixed fields, and before the
        // check byte.
        EXPECT_EQ(std::string(answer.begin() + 11, answer.end() - 1), name);
        // A clean stop returns 0, and after the scope ends the link must be gone.
        EXPECT_EQ(emu.Stop(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(KvarnEmu, HelpAndBadOptions) {
    const auto help = test::Run({test::BinaryPath("kvarn-emu"), "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--fail CC:RR"), std::string::npos);
    // An unreadable --fail value and an unknown option both exit with status 2; --help exits with
    // 0.
    EXPECT_EQ(test::Run({test::BinaryPath("kvarn-emu"), "--fail", "1:XYZ"}).status, 2);
    EXPECT_EQ(test::Run({test::BinaryPath("kvarn-emu"), "--bogus"}).status, 2);
}

}  // namespace
}  // namespace kvarn::emu
