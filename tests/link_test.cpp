#include "protocol/Link.h"

#include <gtest/gtest.h>

#include <chrono>

#include "operations/Operations.h"
#include "protocol/Frame.h"
#include "protocol/HexText.h"
#include "protocol/Messages.h"
#include "protocol/ResultCodes.h"
#include "tests/Answers.h"
#include "tests/FakeOperator.h"
#include "tests/Process.h"
#include "tests/PtyPair.h"
#include "tests/RegisterPeer.h"

namespace kvarn {
namespace {

using test::FakeOperator;
using test::PtyPair;
using V = std::vector<uint8_t>;

using test::RegisterAnswer;

// A link on one end of a pseudo-terminal; the test scripts the other end.
class ScriptedPeer : public testing::Test {
  protected:
    void SetUp() override {
        op.SetFieldText(Field::Port, pty.SlavePath());
        link.SetPause([this](uint32_t ms) { pauses.push_back(ms); });
        line.SetPortName(pty.SlavePath());
        line.SetBaudRateValue(115200);
        ASSERT_TRUE(line.OpenPort());
        line.SetInputTimeout(40);  // keeps the silent cases short
    }
    PtyPair pty;
    TSerialLine line;
    FakeOperator op;
    RegisterLink link{line, op};
    std::vector<uint32_t> pauses;
};

TEST_F(ScriptedPeer, WellFormedAnswerIsRecordedAndAcknowledged) {
    pty.Write(RegisterAnswer({0xFC, 0x00, 0x41}));
    link.Otwet();
    EXPECT_EQ(link.AnswerHex, "060203FC0041");
    EXPECT_EQ(link.AnswerText, "A");
    EXPECT_EQ(pty.ReadUntilQuiet(), V({0x06}));
    EXPECT_EQ(pauses, std::vector<uint32_t>({10}));
    EXPECT_TRUE(op.memo1.empty());
}

TEST_F(ScriptedPeer, AnswerTextDropsTrailingBlanksAndMapsTheApostrophe) {
    pty.Write(RegisterAnswer({0x11, 0x00, 0x27, 0x41, 0x20, 0x00, 0x20}));
    link.Otwet();
    EXPECT_EQ(link.AnswerText, "`A");
}

TEST_F(ScriptedPeer, MalformedAnswers) {
    struct Case {
        const char* what;
        V bytes;
        std::string hex;
        bool acked;
    } cases[] = {
        {"first byte NAK", {0x15, 0x02, 0x02, 0x11, 0x00, 0x13}, "", false},
        {"silence", {}, "", false},
        {"junk before STX", {0x06, 0x41, 0x42, 0x02, 0x02, 0x11, 0x00, 0x13}, "0602021100", true},
        {"length 0", {0x06, 0x02, 0x00, 0x00}, "060200", true},
        {"length 1", {0x06, 0x02, 0x01, 0x11, 0x10}, "06020111", true},
        {"truncated body keeps the last value",
         {0x06, 0x02, 0x04, 0x11, 0x00, 0x33},
         "06020411003333",
         true},
        {"missing check byte", {0x06, 0x02, 0x02, 0x11, 0x00}, "0602021100", true},
        {"ACK and nothing", {0x06}, "060000", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        line.PurgeBuffers(true, true);
        pty.ReadUntilQuiet(5);
        pty.Write(c.bytes);
        link.Otwet();
        EXPECT_EQ(link.AnswerHex, c.hex);
        EXPECT_EQ(pty.ReadUntilQuiet(), c.acked ? V({0x06}) : V());
        if (!c.acked) {
            EXPECT_EQ(op.panels[1], msg::kNoAck);
        }
    }
}

TEST_F(ScriptedPeer, NinetyNineJunkBytesAreSkippedButAHundredAreNot) {
    for (int junk : {99, 100}) {
        SCOPED_TRACE(junk);
        V bytes{0x06};
        bytes.insert(bytes.end(), size_t(junk), 0x55);
        const V frame = RegisterAnswer({0x11, 0x00});
        bytes.insert(bytes.end(), frame.begin() + 1, frame.end());
        pty.Write(bytes);
        link.Otwet();
        if (junk == 99) {
            EXPECT_EQ(link.AnswerHex, "0602021100");
        } else {
            // The 100th read was junk; the STX is then taken as the length.
            EXPECT_EQ(link.AnswerHex,
                      "065502"
                      "0211");
        }
        line.PurgeBuffers(true, true);
        pty.ReadUntilQuiet(5);
    }
}

TEST_F(ScriptedPeer, ProbeStopsOnlyOnNak) {
    struct Case {
        V replies;
        std::string enq;
        size_t enqsSent;
    } cases[] = {
        {{0x15}, "15", 1}, {{0x06, 0x06, 0x06}, "06", 3}, {{}, "00", 3}, {{0x06, 0x15}, "15", 2},
        {{0x41}, "41", 3},  // a silent second and third try keep the first reply
    };
    for (const auto& c : cases) {
        pty.Write(c.replies);
        const int eventsBefore = op.eventRuns;
        link.Zapros();
        EXPECT_EQ(link.EnqReply, c.enq);
        EXPECT_EQ(pty.ReadUntilQuiet(), V(c.enqsSent, 0x05));
        EXPECT_EQ(op.eventRuns - eventsBefore, int(c.enqsSent));
    }
}

TEST_F(ScriptedPeer, ReadinessCheckReportsBusyAndSilence) {
    link.EnqReply = "06";
    link.Gotow();
    EXPECT_EQ(op.panels[0], pty.SlavePath() + " - 115200");
    EXPECT_EQ(op.panels[1], msg::kBusy);
    EXPECT_TRUE(line.IsOpen());

    link.EnqReply = "00";
    link.Gotow();
    EXPECT_EQ(op.panels[0], pty.SlavePath());
    EXPECT_EQ(op.panels[1], msg::kNoLink);
    EXPECT_FALSE(line.IsOpen());
}

TEST_F(ScriptedPeer, ReadyRegisterRunsTheReadyStepAfterAPause) {
    int ready = 0;
    link.SetOnReady([&] { ++ready; });
    link.EnqReply = "15";
    link.Gotow();
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(pauses, std::vector<uint32_t>({100}));
    EXPECT_EQ(op.panels[0], pty.SlavePath() + " - 115200");
}

TEST(Connect, WhileOpenProbesTheOpenPortAtTheNewSpeed) {
    test::RegisterPeer peer;
    TSerialLine line;
    FakeOperator op;
    RegisterLink link(line, op);
    link.SetPause([](uint32_t) {});
    op.SetFieldText(Field::Port, peer.Device());
    link.Button4Click();
    ASSERT_TRUE(line.IsOpen());
    op.SetFieldText(Field::Port, "COM7");
    op.SetFieldText(Field::Speed, "9600");
    link.Button4Click();
    EXPECT_EQ(line.PortName(), peer.Device());
    EXPECT_EQ(line.BaudRateValue(), 9600u);
    EXPECT_EQ(link.EnqReply, "15");
    EXPECT_EQ(op.panels[0], "COM7 - 9600");
}

// --- result step -------------------------------------------------------------------------

TEST(Oshibka, CodesMessagesAndTheFailureFlag) {
    TSerialLine line;
    FakeOperator op;
    RegisterLink link(line, op);
    struct Case {
        std::string hex;
        Text message;
        bool failed;
    } cases[] = {
        {"0602021100", W("Команда выполнена.Ошибок нет."), false},
        {"06020311003F", W("Команда выполнена.Ошибок нет."), false},
        {"0602021193", W("Восстановление ОЗУ прошло успешно."), true},
        {"0602021182", W("Ошибка связи с ФП."), true},
        {"060202110C", msg::kDefaultResult, true},
        {"06020111", msg::kDefaultResult, true},  // no result code
        {"060200", msg::kDefaultResult, true},
        {"", msg::kDefaultResult, true},
    };
    for (const auto& c : cases) {
        op.panelHistory[1].clear();
        link.AnswerHex = c.hex;
        link.Oshibka();
        EXPECT_EQ(op.panels[1], c.message) << c.hex;
        EXPECT_EQ(link.CommandFailed, c.failed) << c.hex;
        EXPECT_EQ(op.panelHistory[1].front(), msg::kResultPending);
    }
}

TEST(Oshibka, NoAnswerNeverShowsThePreviousMessage) {
    TSerialLine line;  // closed: the reader gets nothing
    FakeOperator op;
    RegisterLink link(line, op);
    link.AnswerHex = "0602021100";
    link.Oshibka();
    link.Otwet();
    EXPECT_EQ(op.panels[1], msg::kNoAck);
    link.Oshibka();
    EXPECT_EQ(op.panels[1], msg::kDefaultResult);
    EXPECT_TRUE(link.CommandFailed);
}

// --- connect -----------------------------------------------------------------------------

TEST(Connect, PortThatDoesNotOpenIsReportedSilent) {
    TSerialLine line;
    FakeOperator op;
    RegisterLink link(line, op);
    op.SetFieldText(Field::Port, "/nonexistent/ttyX");
    link.Button4Click();
    EXPECT_EQ(link.EnqReply, "00");
    EXPECT_EQ(op.panels[0], "/nonexistent/ttyX");
    EXPECT_EQ(op.panels[1], msg::kNoLink);
    EXPECT_FALSE(line.IsOpen());
}

TEST(Connect, SpeedThatIsNotANumberStopsBeforeOpening) {
    PtyPair pty;
    TSerialLine line;
    FakeOperator op;
    RegisterLink link(line, op);
    op.SetFieldText(Field::Port, pty.SlavePath());
    op.SetFieldText(Field::Speed, "9600x");
    try {
        link.Button4Click();
        FAIL() << "no conversion error";
    } catch (const ConvertError& e) {
        EXPECT_EQ(WithFullStop(e.what()), "'9600x' is not a valid integer value.");
    }
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(line.PortName(), pty.SlavePath());
    EXPECT_EQ(op.panels[1], msg::kWaitReply);
    EXPECT_TRUE(pty.ReadUntilQuiet(20).empty());
}

TEST(Connect, ReadyBusyAndSilentEmulators) {
    struct Case {
        std::vector<std::string> options;
        std::string enq;
        Text panel1;
        bool open;
    } cases[] = {
        {{}, "15", W("Команда выполнена.Ошибок нет."), true},
        {{"--busy"}, "06", msg::kBusy, true},
        {{"--speed", "9600"}, "00", msg::kNoLink, false},
    };
    for (const auto& c : cases) {
        test::Emulator emu(c.options);
        TSerialLine line;
        FakeOperator op;
        RegisterLink link(line, op);
        RegisterOperations ops(link);
        op.SetFieldText(Field::Port, emu.Device());
        link.Button4Click();
        EXPECT_EQ(link.EnqReply, c.enq);
        EXPECT_EQ(op.panels[1], c.panel1);
        EXPECT_EQ(line.IsOpen(), c.open);
    }
}

// --- one operation at a time -------------------------------------------------------------

TEST(Exclusive, AnOperationStartedInsideAnotherIsIgnored) {
    TSerialLine line;
    FakeOperator op;
    RegisterLink link(line, op);
    int inner = 0;
    op.onEvents = [&] { EXPECT_FALSE(link.Exclusive([&] { ++inner; })); };
    EXPECT_TRUE(link.Exclusive([&] { link.Zapros(); }));
    EXPECT_EQ(inner, 0);
    EXPECT_FALSE(link.Busy());
    op.onEvents = nullptr;
    EXPECT_TRUE(link.Exclusive([&] { ++inner; }));
    EXPECT_EQ(inner, 1);
    // An error escaping an operation releases the link.
    EXPECT_THROW(link.Exclusive([] { throw ConvertError("x"); }), ConvertError);
    EXPECT_FALSE(link.Busy());
}

}  // namespace
}  // namespace kvarn
