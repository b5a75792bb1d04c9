/*
 * Tests RegisterLink, which sends a frame over a TSerialLine, reads the register's answer and
 * records its bytes as hex and as text. It then acknowledges or refuses the answer and reports to
 * an operator, which FakeOperator stands for through its panels. ScriptedPeer puts the link on one
 * end of a pseudo-terminal and writes scripted answers from a thread. The other tests use a closed
 * line, a test::RegisterPeer or a running emulator. Probing with ENQ, connecting, showing results,
 * hang-ups and the one-operation-at-a-time guard are each covered.
 */
#include "protocol/Link.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "operations/RegisterService.h"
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
        // Pauses are recorded instead of waited out, so tests can assert their lengths.
        link.SetPause([this](uint32_t ms) { pauses.push_back(ms); });
        line.SetPortName(pty.SlavePath());
        line.SetBaudRateValue(115200);
        ASSERT_TRUE(line.OpenPort());
        line.SetInputTimeout(40);  // keeps the silent cases short
    }
    // An exchange with no frame of its own: the scripted answer comes, and is read.
    Reply ReadOnly(const V& answer) {
        // The answer is written from another thread while Exchange is reading, and joined before
        // the reply is returned.
        std::thread peer = pty.WriteSoon(answer);
        const Reply r = link.Exchange({});
        peer.join();
        return r;
    }

    PtyPair pty;
    TSerialLine line;
    FakeOperator op;
    // Declared after line and op, so both already exist when the link is built with references to
    // them.
    RegisterLink link{line, op};
    std::vector<uint32_t> pauses;
};

TEST_F(ScriptedPeer, WellFormedAnswerIsRecordedAndAcknowledged) {
    const Reply r = ReadOnly(RegisterAnswer({0xFC, 0x00, 0x41}));
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.command, 0xFC);
    EXPECT_EQ(r.data, V({0x41}));
    // The hex record holds the ACK and the frame but not its check byte; the text is the data byte
    // 0x41.
    EXPECT_EQ(link.Record().answerHex, "060203FC0041");
    EXPECT_EQ(link.Record().answerText, "A");
    // A whole answer is acknowledged with one ACK after a single 10 ms pause.
    EXPECT_EQ(pty.ReadUntilQuiet(), V({0x06}));
    EXPECT_EQ(pauses, std::vector<uint32_t>({10}));
    EXPECT_TRUE(op.memo1.empty());
}

TEST_F(ScriptedPeer, AnswerTextDropsTrailingBlanksAndMapsTheApostrophe) {
    // The data 27 41 20 00 20 gives "`A": the apostrophe becomes a backtick, and the trailing
    // blank and zero bytes are dropped.
    ReadOnly(RegisterAnswer({0x11, 0x00, 0x27, 0x41, 0x20, 0x00, 0x20}));
    EXPECT_EQ(link.Record().answerText, "`A");
}

// Only a whole and true answer is taken; any other that began with ACK gets NAK, and none of
// it is used. Silence after STX ends the answer at once, whatever the length byte promised.
TEST_F(ScriptedPeer, MalformedAnswers) {
    constexpr uint8_t NAK = 0x15;
    struct Case {
        const char* what;
        V bytes;
        AnswerStatus status;
        std::string hex;
        V sentBack;
    } cases[] = {
        {"first byte NAK", {0x15, 0x02, 0x02, 0x11, 0x00, 0x13}, AnswerStatus::NoAnswer, "", {}},
        {"silence", {}, AnswerStatus::NoAnswer, "", {}},
        {"junk before STX",
         {0x06, 0x41, 0x42, 0x02, 0x02, 0x11, 0x00, 0x13},
         AnswerStatus::Whole,
         "0602021100",
         {0x06}},
        {"length 0", {0x06, 0x02, 0x00, 0x00}, AnswerStatus::Whole, "060200", {0x06}},
        {"length 1", {0x06, 0x02, 0x01, 0x11, 0x10}, AnswerStatus::Whole, "06020111", {0x06}},
        {"cut off in the body",
         {0x06, 0x02, 0x04, 0x11, 0x00, 0x33},
         AnswerStatus::CutOff,
         "060204110033",
         {NAK}},
        {"missing check byte",
         {0x06, 0x02, 0x02, 0x11, 0x00},
         AnswerStatus::CutOff,
         "0602021100",
         {NAK}},
        {"cut off after the length", {0x06, 0x02, 0x03}, AnswerStatus::CutOff, "060203", {NAK}},
        {"length FFh then silence", {0x06, 0x02, 0xFF}, AnswerStatus::CutOff, "0602FF", {NAK}},
        {"cut off after STX", {0x06, 0x02}, AnswerStatus::CutOff, "0602", {NAK}},
        {"wrong check byte",
         {0x06, 0x02, 0x02, 0x11, 0x00, 0x14},
         AnswerStatus::BadCheck,
         "0602021100",
         {NAK}},
        {"ACK and nothing", {0x06}, AnswerStatus::NoStart, "06", {NAK}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both buffers are emptied and the far end is drained, so no case sees the bytes of the
        // one before.
        line.PurgeBuffers(true, true);
        pty.ReadUntilQuiet(5);
        op.memo1 = {"old"};
        const auto start = std::chrono::steady_clock::now();
        const Reply r = ReadOnly(c.bytes);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(link.Record().answerHex, c.hex);
        EXPECT_EQ(pty.ReadUntilQuiet(), c.sentBack);
        // A refused answer gives no data and no result code, even when its body arrived.
        if (c.status != AnswerStatus::Whole) {
            EXPECT_FALSE(r.Ok());
            EXPECT_TRUE(r.data.empty());
            EXPECT_FALSE(r.result.has_value());
        }
        if (c.status == AnswerStatus::NoAnswer) {
            EXPECT_EQ(op.panels[1], msg::kNoAck);
        }
        // A cut-off answer must end on silence, not wait for the bytes its length byte promised.
        if (c.status == AnswerStatus::CutOff) {
            EXPECT_LT(took, std::chrono::seconds(2));
        }
    }
}

TEST_F(ScriptedPeer, AnAnswerToAnotherCommandIsRefused) {
    std::thread peer = pty.WriteSoon(RegisterAnswer({0xFC, 0x00}));
    const Reply r = link.Exchange(kStatusFrame);
    peer.join();
    // The status frame was sent but the answer is for 0xFC, so it is refused. NAK follows the sent
    // frame.
    EXPECT_EQ(r.status, AnswerStatus::WrongCommand);
    V sent(kStatusFrame.begin(), kStatusFrame.end());
    sent.push_back(0x15);
    EXPECT_EQ(pty.ReadUntilQuiet(), sent);
}

// An answer that came too late for its command must not pass for the next one's.
TEST_F(ScriptedPeer, ALateAnswerIsDroppedBeforeTheNextCommand) {
    pty.Write(RegisterAnswer({0x15, 0x00, 0x07, 0x64}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Waits until all 7 bytes of the stale answer are in the input buffer, for up to 2 seconds.
    while (line.InputCount() < 7 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const Reply r = link.Exchange(kDeviceTypeFrame);
    // Exchange discards the waiting bytes before sending, so no answer follows and neither ACK nor
    // NAK is sent back.
    EXPECT_EQ(r.status, AnswerStatus::NoAnswer);
    EXPECT_EQ(pty.ReadUntilQuiet(), V(kDeviceTypeFrame.begin(), kDeviceTypeFrame.end()));
}

TEST_F(ScriptedPeer, NinetyNineJunkBytesAreSkippedButAHundredAreNot) {
    for (int junk : {99, 100}) {
        SCOPED_TRACE(junk);
        V bytes{0x06};
        bytes.insert(bytes.end(), size_t(junk), 0x55);
        const V frame = RegisterAnswer({0x11, 0x00});
        bytes.insert(bytes.end(), frame.begin() + 1, frame.end());
        const Reply r = ReadOnly(bytes);
        // The 99 junk bytes plus the ACK make 100 reads, and STX still follows. With 100 junk
        // bytes, the reading stops first.
        if (junk == 99) {
            EXPECT_EQ(r.status, AnswerStatus::Whole);
            EXPECT_EQ(link.Record().answerHex, "0602021100");
        } else {
            // The 100th read was junk: the answer never started.
            EXPECT_EQ(r.status, AnswerStatus::NoStart);
            EXPECT_EQ(link.Record().answerHex, "0655");
        }
        // The unread rest of the 100-junk case must not leak into the next round.
        line.PurgeBuffers(true, true);
        pty.ReadUntilQuiet(5);
    }
}

TEST_F(ScriptedPeer, ProbeStopsOnlyOnNak) {
    struct Case {
        V replies;
        Readiness readiness;
        std::string enq;
        size_t enqsSent;
    } cases[] = {
        {{0x15}, Readiness::Ready, "15", 1}, {{0x06, 0x06, 0x06}, Readiness::Busy, "06", 3},
        {{}, Readiness::Silent, "00", 3},    {{0x06, 0x15}, Readiness::Ready, "15", 2},
        {{0x41}, Readiness::Other, "41", 3},  // a silent second and third try keep the first reply
    };
    for (const auto& c : cases) {
        pty.Write(c.replies);
        const int eventsBefore = op.eventRuns;
        EXPECT_EQ(link.Probe(), c.readiness);
        EXPECT_EQ(link.Record().enqReply, c.enq);
        EXPECT_EQ(pty.ReadUntilQuiet(), V(c.enqsSent, 0x05));
        // Operator events run once for each ENQ sent.
        EXPECT_EQ(op.eventRuns - eventsBefore, int(c.enqsSent));
    }
}

TEST_F(ScriptedPeer, ReadinessCheckReportsBusyAndSilence) {
    // A busy register keeps the line open, and the first panel shows port and speed.
    link.SetLastReadiness(Readiness::Busy, 0x06);
    link.CheckReady(pty.SlavePath(), "115200");
    EXPECT_EQ(op.panels[0], pty.SlavePath() + " - 115200");
    EXPECT_EQ(op.panels[1], msg::kBusy);
    EXPECT_TRUE(line.IsOpen());

    // A silent register closes the line, and the first panel shows only the port.
    link.SetLastReadiness(Readiness::Silent, 0x00);
    link.CheckReady(pty.SlavePath(), "115200");
    EXPECT_EQ(op.panels[0], pty.SlavePath());
    EXPECT_EQ(op.panels[1], msg::kNoLink);
    EXPECT_FALSE(line.IsOpen());
}

TEST_F(ScriptedPeer, ReadyRegisterRunsTheReadyStepAfterAPause) {
    int ready = 0;
    link.SetOnReady([&] { ++ready; });
    link.SetLastReadiness(Readiness::Ready, 0x15);
    // With a ready register, the ready step runs once, after one 100 ms pause.
    link.CheckReady(pty.SlavePath(), "115200");
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(pauses, std::vector<uint32_t>({100}));
    EXPECT_EQ(op.panels[0], pty.SlavePath() + " - 115200");
}

// Connect opens the port and speed shown, whatever was open before.
TEST(Connect, ReachesThePortShownEvenWhileAnotherIsOpen) {
    test::RegisterPeer peer;
    TSerialLine line;
    FakeOperator op;
    RegisterLink link(line, op);
    link.SetPause([](uint32_t) {});
    EXPECT_EQ(link.Connect(peer.Device(), "115200"), Readiness::Ready);
    ASSERT_TRUE(line.IsOpen());
    // A port that cannot be opened leaves the line closed but takes its name, and is reported as
    // Silent.
    EXPECT_EQ(link.Connect("/nonexistent/ttyX", "9600"), Readiness::Silent);
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(line.PortName(), "/nonexistent/ttyX");
    EXPECT_EQ(op.panels[0], "/nonexistent/ttyX");
    // Reconnecting to the peer applies the new speed to the line.
    EXPECT_EQ(link.Connect(peer.Device(), "9600"), Readiness::Ready);
    EXPECT_EQ(line.BaudRateValue(), 9600u);
    EXPECT_EQ(op.panels[0], peer.Device() + " - 9600");
}

// --- result step -------------------------------------------------------------------------

TEST(ShowResult, CodesMessagesAndSuccess) {
    TSerialLine line;
    FakeOperator op;
    RegisterLink link(line, op);
    auto whole = [](std::optional<uint8_t> result) {
        Reply r;
        r.status = AnswerStatus::Whole;
        r.command = 0x11;
        r.result = result;
        return r;
    };
    auto refused = [](AnswerStatus status, bool lost = false) {
        Reply r;
        r.status = status;
        r.lineLost = lost;
        return r;
    };
    struct Case {
        Reply reply;
        Text message;
        bool ok;
    } cases[] = {
        {whole(0x00), W("Команда выполнена.Ошибок нет."), true},
        {whole(0x93), W("Восстановление ОЗУ прошло успешно."), false},
        {whole(0x82), W("Ошибка связи с ФП."), false},
        {whole(0x0C), msg::kDefaultResult, false},
        {whole(std::nullopt), msg::kDefaultResult, false},  // no result code
        {refused(AnswerStatus::NoAnswer), msg::kDefaultResult, false},
        {refused(AnswerStatus::NoStart), msg::kAnswerNoStart, false},
        {refused(AnswerStatus::CutOff), msg::kAnswerCutOff, false},
        {refused(AnswerStatus::BadCheck), msg::kAnswerBadCheck, false},
        {refused(AnswerStatus::WrongCommand), msg::kAnswerWrongCommand, false},
        {refused(AnswerStatus::NoAnswer, true), msg::kLineLost, false},
    };
    for (const auto& c : cases) {
        // Only result 0x00 counts as success. Codes without a text of their own, such as 0x0C, and
        // a missing code show the default message.
        EXPECT_EQ(link.ShowResult(c.reply), c.ok);
        EXPECT_EQ(op.panels[1], c.message);
    }
}

TEST(ShowResult, NoAnswerNeverShowsThePreviousMessage) {
    TSerialLine line;  // closed: the reader gets nothing
    FakeOperator op;
    RegisterLink link(line, op);
    const Reply r = link.Exchange({});
    EXPECT_EQ(op.panels[1], msg::kNoAck);
    // ShowResult replaces the no-ACK message with the default one and reports failure.
    EXPECT_FALSE(link.ShowResult(r));
    EXPECT_EQ(op.panels[1], msg::kDefaultResult);
}

// --- connect -----------------------------------------------------------------------------

TEST(Connect, PortThatDoesNotOpenIsReportedSilentAndSaysWhy) {
    TSerialLine line;
    FakeOperator op;
    RegisterLink link(line, op);
    link.Connect("/nonexistent/ttyX", "115200");
    // A port that fails to open still records "00" as the ENQ reply.
    EXPECT_EQ(link.Record().enqReply, "00");
    EXPECT_EQ(op.panels[0], "/nonexistent/ttyX");
    // The message combines the no-link text, the port name and the reason the port gave.
    EXPECT_EQ(op.panels[1], msg::kNoLink + " /nonexistent/ttyX: " + msg::kNoSuchDevice);
    EXPECT_FALSE(line.IsOpen());
}

TEST(Connect, SpeedThatIsNotANumberStopsBeforeOpening) {
    PtyPair pty;
    TSerialLine line;
    FakeOperator op;
    RegisterLink link(line, op);
    try {
        // The speed is converted before the port is opened, so the conversion error comes first
        // and nothing reaches the line.
        link.Connect(pty.SlavePath(), "9600x");
        FAIL() << "no conversion error";
    } catch (const ConvertError& e) {
        // Compared after WithFullStop, which yields the sentence with its full stop.
        EXPECT_EQ(WithFullStop(e.what()), "'9600x' is not a valid integer value.");
    }
    EXPECT_FALSE(line.IsOpen());
    // The panel still shows the wait message set before the conversion failed.
    EXPECT_EQ(op.panels[1], msg::kWaitReply);
    EXPECT_TRUE(pty.ReadUntilQuiet(20).empty());
}

TEST(Connect, ReadyBusyAndSilentEmulators) {
    struct Case {
        std::vector<std::string> options;
        Readiness readiness;
        std::string enq;
        Text panel1;
        bool open;
    } cases[] = {
        {{}, Readiness::Ready, "15", W("Команда выполнена.Ошибок нет."), true},
        {{"--busy"}, Readiness::Busy, "06", msg::kBusy, true},
        {{"--speed", "9600"}, Readiness::Silent, "00", msg::kNoLink, false},
    };
    for (const auto& c : cases) {
        test::Emulator emu(c.options);
        TSerialLine line;
        FakeOperator op;
        RegisterLink link(line, op);
        RegisterService service(link);
        EXPECT_EQ(link.Connect(emu.Device(), "115200"), c.readiness);
        EXPECT_EQ(link.Record().enqReply, c.enq);
        EXPECT_EQ(op.panels[1], c.panel1);
        EXPECT_EQ(line.IsOpen(), c.open);
    }
}

// --- a line that hangs up --------------------------------------------------------------

double ThreadCpuMs() {
    // Thread CPU time in milliseconds, so only this thread's busy waiting counts, not time spent
    // asleep.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The port closes itself the moment the line hangs up: the wait ends at once without
// burning the processor, every later call returns at once, and a print run stops.
TEST(HangUp, WhileWaitingMidAnswerAndMidPrint) {
    enum When { Waiting, MidAnswer, MidPrint };
    // Waiting gets nothing before the hang-up. MidAnswer gets part of an answer whose length byte
    // promises more. MidPrint gets one full line exchange first.
    for (When when : {Waiting, MidAnswer, MidPrint}) {
        SCOPED_TRACE(int(when));
        PtyPair pty;
        TSerialLine line;
        FakeOperator op;
        RegisterLink link(line, op);
        RegisterService service(link);
        link.SetPause([](uint32_t) {});
        line.SetPortName(pty.SlavePath());
        ASSERT_TRUE(line.OpenPort());
        line.SetInputTimeout(3000);  // a wait that would be long if the hang-up went unseen
        service.AdaptToModel(W("КВАРН-ФР-К"));
        std::thread peer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (when == MidAnswer) pty.Write({0x06, 0x02, 0x10, 0x17, 0x00});
            if (when == MidPrint) {
                // Answer the first line's probe and frame, then go away.
                pty.Write({0x15});
                pty.Read(49, 1000);
                pty.Write(RegisterAnswer({0x17, 0x00}));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            pty.HangUp();
        });
        const auto start = std::chrono::steady_clock::now();
        const double cpuBefore = ThreadCpuMs();
        size_t printed = 0;
        if (when == MidPrint) {
            // A hundred lines make a run long enough that only the hang-up can end it early.
            const auto out = service.PrintReceipt(ReceiptLines(std::vector<Text>(100, "line")));
            printed = out.lines;
            EXPECT_TRUE(out.lineLost);
        } else {
            EXPECT_TRUE(link.Exchange(kStatusFrame).lineLost);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        const double cpu = ThreadCpuMs() - cpuBefore;
        peer.join();
        // Both limits are well below the 3000 ms timeout. A spin loop would exceed the CPU limit,
        // and a missed hang-up would exceed the time limit.
        EXPECT_LT(took, std::chrono::milliseconds(2500));
        EXPECT_LT(cpu, 500.0);
        EXPECT_FALSE(line.IsOpen());
        // The hang-up closes the port itself and leaves Gone as its last error.
        EXPECT_EQ(line.LastStatus().error, PortError::Gone);
        if (when == MidPrint) {
            EXPECT_LE(printed, 3u);
        }
        // Later calls return at once.
        const auto again = std::chrono::steady_clock::now();
        // After the loss, Run fails without waiting and shows the line-lost message.
        EXPECT_FALSE(link.Run(kStatusFrame).Ok());
        EXPECT_EQ(op.panels[1], msg::kLineLost);
        EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(200));
    }
}

// --- one operation at a time -------------------------------------------------------------

TEST(Exclusive, AnOperationStartedInsideAnotherIsIgnored) {
    TSerialLine line;
    FakeOperator op;
    RegisterLink link(line, op);
    int inner = 0;
    // Probe runs operator events while it waits. A second Exclusive started from there must be
    // refused and must not run its body.
    op.onEvents = [&] { EXPECT_FALSE(link.Exclusive([&] { ++inner; })); };
    EXPECT_TRUE(link.Exclusive([&] { link.Probe(); }));
    EXPECT_EQ(inner, 0);
    // The link is released once the outer operation ends.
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
