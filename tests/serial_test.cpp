/*
 * Tests TSerialLine and its helpers. A recording port checks the order of configure, drain and
 * close calls. Port-name resolution and property clamping run without a device. Open, settings and
 * transfers run on a pseudo-terminal whose other end writes, reads and reports its termios.
 * ManualTimer stands in for the polling timer, so a tick happens only when a test calls Tick;
 * input waits in the line until a test reads, drops or delivers it. Arrived waits for bytes
 * written on the other end to reach the line.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "serial/Clock.h"
#include "serial/PortNames.h"
#include "serial/PosixPort.h"
#include "serial/SerialLine.h"
#include "settings/PortMap.h"
#include "tests/PtyPair.h"

namespace kvarn {
namespace {

using namespace std::chrono;
using test::PtyPair;

// Counts the entries of /proc/self/fd. The iterator's own descriptor is open during every count,
// so it cancels out when two counts are compared.
int OpenFdCount() {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) (void)e, ++n;
    return n;
}

// Start keeps the period and callback and counts the starts. Stop clears the callback, so a later
// Tick does nothing and onTick tests false once the line has closed.
struct ManualTimer : IPollTimer {
    void Start(uint16_t period, std::function<void()> tick) override {
        periodMs = period;
        onTick = std::move(tick);
        ++starts;
    }
    void Stop() override { onTick = nullptr; }
    void Tick() {
        if (onTick) onTick();
    }
    uint16_t periodMs = 0;
    int starts = 0;
    std::function<void()> onTick;
};

// A write on the other end takes a moment to arrive: waits for it, up to a deadline.
bool Arrived(TSerialLine& line, uint32_t count) {
    // Polls every millisecond for up to two seconds. Returns false if fewer than count bytes have
    // arrived by then.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (line.InputCount() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// --- the order of calls on the device ----------------------------------------------------

// A device that only writes down what the line asks of it.
class RecordingPort : public IPort {
  public:
    // The log is held by reference, so it must outlive every port the factory makes.
    explicit RecordingPort(std::vector<std::string>& log) : log_(log) {}
    PortStatus Open(const std::string& d) override {
        open_ = true;
        // Open always succeeds and writes nothing to the log, so the log shows only configure,
        // drain and close.
        return {PortError::None, 0, d, {}};
    }
    void Close() override {
        log_.push_back("close");
        open_ = false;
    }
    bool IsOpen() const override { return open_; }
    PortStatus Configure(const LineConfig& c) override {
        log_.push_back("configure " + std::to_string(c.baud));
        return {};
    }
    // The remaining calls succeed with zero counts, empty reads and writes that take everything.
    bool Purge(bool, bool) override { return true; }
    bool InputQueued(uint32_t& n) override { return n = 0, true; }
    bool OutputQueued(uint32_t& n) override { return n = 0, true; }
    bool ModemSignals(TLineSignals& l) override { return l = 0, true; }
    long ReadSome(uint8_t*, size_t) override { return 0; }
    long WriteSome(const uint8_t*, size_t n) override { return long(n); }
    WaitResult WaitReadable(uint32_t) override { return WaitResult::TimedOut; }
    WaitResult WaitWritable(uint32_t) override { return WaitResult::Ready; }
    bool Drain(uint32_t ms) override {
        log_.push_back("drain " + std::to_string(ms));
        return true;
    }

  private:
    std::vector<std::string>& log_;
    bool open_ = false;
};

// The last bytes leave at the speed they were written for: the output drains, within the
// output time-out, before a new speed applies and before the device's own settings return.
TEST(SerialLineDrain, BeforeANewSpeedAndBeforeClosing) {
    std::vector<std::string> log;
    TSerialLine line;
    line.SetPortFactory([&](const std::string&) { return std::make_unique<RecordingPort>(log); });
    line.SetPortName("/dev/recorded");
    line.SetBaudRateValue(115200);
    line.SetOutputTimeout(250);
    ASSERT_TRUE(line.OpenPort());
    // A new speed on an open port first drains, within the 250 ms output time-out, and then
    // configures. Closing drains once more before close.
    line.SetBaudRateValue(9600);
    line.ClosePort();
    EXPECT_EQ(log, std::vector<std::string>(
                       {"configure 115200", "drain 250", "configure 9600", "drain 250", "close"}));
}

// --- port names --------------------------------------------------------------------------

TEST(PortNames, MapsComNamesThroughThePortMapThenToTtyS) {
    const IniFile settings = IniFile::Parse("[Ports]\nCOM3=/dev/ttyUSB0\n");
    struct Case {
        std::string name;
        std::optional<std::string> device;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},          {"COM3", "/dev/ttyUSB0"}, {"\\\\.\\COM3", "/dev/ttyUSB0"},
        {"\\\\.\\COM12", "/dev/ttyS11"}, {"com2", "/dev/ttyS1"},   {"/dev/pts/7", "/dev/pts/7"},
        {"COM0", std::nullopt},          {"COM", std::nullopt},    {"COM1x", std::nullopt},
        {"COM01", std::nullopt},         {"LPT1", std::nullopt},   {"", std::nullopt},
        {"ttyS0", std::nullopt},
    };
    // COMn without a map entry goes to /dev/ttyS(n-1), so COM12 gives ttyS11. The "\\.\" prefix
    // and lowercase are accepted, and device paths pass through. COM0, leading zeros, trailing
    // characters, other prefixes, empty names and bare tty names give no device.
    for (const auto& c : cases)
        EXPECT_EQ(MapPortResolver(PortMapEntries(settings))(c.name), c.device) << c.name;
}

// --- properties --------------------------------------------------------------------------

TEST(SerialLineProperties, DefaultsAreTheComponentsOwn) {
    TSerialLine line;
    // A fresh line is COM2 at 9600, 8 data bits, 1 stop bit, no parity, with 2048-byte buffers and
    // packets off.
    EXPECT_EQ(line.Port(), pnCOM2);
    EXPECT_EQ(line.PortName(), "\\\\.\\COM2");
    EXPECT_EQ(line.BaudRate(), br9600);
    EXPECT_EQ(line.BaudRateValue(), 9600u);
    EXPECT_EQ(line.DataBits(), db8BITS);
    EXPECT_EQ(line.StopBits(), sb1BITS);
    EXPECT_EQ(line.Parity(), ptNONE);
    EXPECT_EQ(line.HwFlow(), hfNONERTSON);
    EXPECT_EQ(line.SwFlow(), sfNONE);
    EXPECT_EQ(line.InBufSize(), 2048u);
    EXPECT_EQ(line.OutBufSize(), 2048u);
    EXPECT_EQ(line.PacketSize(), -1);
    EXPECT_EQ(line.PacketTimeout(), -1);
    EXPECT_EQ(line.PacketMode(), pmDiscard);
    EXPECT_EQ(line.PollingDelay(), 50);
    EXPECT_TRUE(line.EnableDTROnOpen());
    EXPECT_EQ(line.OutputTimeout(), 500);
    EXPECT_EQ(line.InputTimeout(), 200u);
    EXPECT_FALSE(line.CheckLineStatus());
    EXPECT_FALSE(line.IsOpen());
}

TEST(SerialLineProperties, PortAndRateWritesFollowEachOther) {
    TSerialLine line;
    // Any name written makes Port pnCustom, even "COM3". Writing an enumerated port rewrites the
    // name, and writing pnCustom keeps the name that was there. Rates follow the same rule.
    line.SetPortName("COM3");
    EXPECT_EQ(line.Port(), pnCustom);
    line.SetPort(pnCOM12);
    EXPECT_EQ(line.PortName(), "\\\\.\\COM12");
    line.SetPort(pnCustom);
    EXPECT_EQ(line.PortName(), "\\\\.\\COM12");
    line.SetBaudRateValue(115200);
    EXPECT_EQ(line.BaudRate(), brCustom);
    line.SetBaudRate(br57600);
    EXPECT_EQ(line.BaudRateValue(), 57600u);
    line.SetBaudRate(brCustom);
    EXPECT_EQ(line.BaudRateValue(), 57600u);
}

TEST(SerialLineProperties, ValuesAreClamped) {
    TSerialLine line;
    struct Case {
        uint32_t in, out;
    } bufs[] = {{50, 128}, {10000, 8192}, {128, 128}, {8192, 8192}, {4000, 4000}};
    // Both buffer sizes are set from c.in and clamped into 128..8192.
    for (auto c : bufs) {
        line.SetInBufSize(c.in);
        line.SetOutBufSize(c.in);
        EXPECT_EQ(line.InBufSize(), c.out);
        EXPECT_EQ(line.OutBufSize(), c.out);
    }
    // A polling delay below 5 becomes 5. It is put back to 50 before the packet time-outs are
    // checked.
    line.SetPollingDelay(2);
    EXPECT_EQ(line.PollingDelay(), 5);
    line.SetPollingDelay(50);
    struct Timeout {
        int32_t in, out;
    } timeouts[] = {{0, -1}, {-7, -1}, {20, 70}, {49, 70}, {50, 50}, {300, 300}};
    for (auto c : timeouts) {
        line.SetPacketTimeout(c.in);
        EXPECT_EQ(line.PacketTimeout(), c.out) << c.in;
    }
    // A packet size of 0 means none, -1. A size above the input buffer raises the buffer: 3000 >
    // 2048 gives InBufSize 3000.
    line.SetPacketSize(0);
    EXPECT_EQ(line.PacketSize(), -1);
    line.SetInBufSize(2048);
    line.SetPacketSize(100);
    EXPECT_EQ(line.PacketSize(), 100);
    line.SetPacketSize(3000);
    EXPECT_EQ(line.PacketSize(), 3000);
    EXPECT_EQ(line.InBufSize(), 3000u);
}

TEST(SerialLineProperties, TransferTimeRoundsHalfToEven) {
    // Ten bits a byte: 96 × 10 / 9600 s = 100 ms. At 4000 bits a second one byte takes 2.5 ms,
    // which rounds to even 2, and three bytes take 7.5 ms, which rounds to 8. A rate of 0 gives 0.
    EXPECT_EQ(TransferTimeMs(9600, 96), 100u);
    EXPECT_EQ(TransferTimeMs(115200, 1), 0u);  // 0.0868 ms
    EXPECT_EQ(TransferTimeMs(2000, 1), 5u);    // exactly 5
    EXPECT_EQ(TransferTimeMs(4000, 1), 2u);    // 2.5 rounds to 2
    EXPECT_EQ(TransferTimeMs(4000, 3), 8u);    // 7.5 rounds to 8
    EXPECT_EQ(TransferTimeMs(0, 10), 0u);
}

// --- open and close ----------------------------------------------------------------------

TEST(SerialLineOpen, ClosedPortOperationsReturnAtOnce) {
    // On a closed port every call fails or returns a fixed value at once. InputCount and
    // OutputRoom give 65535, signals 0, and the byte is left untouched, all within 20 ms.
    TSerialLine line;
    uint8_t byte = 0x77;
    const auto start = steady_clock::now();
    EXPECT_FALSE(line.SendOneByte(0x05));
    EXPECT_FALSE(line.ReceiveOneByte(byte));
    EXPECT_EQ(byte, 0x77);
    EXPECT_EQ(line.InputCount(), 65535u);
    EXPECT_EQ(line.OutputRoom(), 65535);
    EXPECT_EQ(line.LineSignals(), 0);
    EXPECT_FALSE(line.PurgeBuffers(true, true));
    EXPECT_FALSE(line.ApplySettings());
    line.ClosePort();
    EXPECT_LT(steady_clock::now() - start, milliseconds(20));
}

TEST(SerialLineOpen, RefusesWhatIsNotATerminalAndLeaksNothing) {
    // A regular file, /dev/null, a missing path, an unmappable LPT1 and a directory each fail with
    // an error recorded. The equal descriptor count shows that failed opens close what they
    // opened.
    const std::string file = testing::TempDir() + "/not-a-tty";
    std::ofstream(file) << "x";
    const int before = OpenFdCount();
    for (std::string name : {file, std::string("/dev/null"), std::string("/nonexistent/tty"),
                             std::string("LPT1"), testing::TempDir()}) {
        TSerialLine line;
        line.SetPortName(name);
        EXPECT_FALSE(line.OpenPort()) << name;
        EXPECT_FALSE(line.IsOpen()) << name;
        EXPECT_NE(line.LastStatus().error, PortError::None) << name;
    }
    EXPECT_EQ(OpenFdCount(), before);
}

TEST(SerialLineOpen, SecondOpenOfTheSameDeviceIsRefused) {
    PtyPair pty;
    TSerialLine first, second;
    first.SetPortName(pty.SlavePath());
    second.SetPortName(pty.SlavePath());
    ASSERT_TRUE(first.OpenPort());
    // The second line gets Busy while the first holds the device, and opens once the first has
    // closed.
    EXPECT_FALSE(second.OpenPort());
    EXPECT_EQ(second.LastStatus().error, PortError::Busy);
    first.ClosePort();
    EXPECT_TRUE(second.OpenPort());
}

TEST(SerialLineOpen, OpenOnOpenPortChangesNothingAndNameWritesWait) {
    PtyPair pty;
    ManualTimer timer;
    TSerialLine line(&timer);
    line.SetPortName(pty.SlavePath());
    ASSERT_TRUE(line.OpenPort());
    // Opening starts the timer once, with PollingDelay, 50 ms, as its period.
    EXPECT_EQ(timer.starts, 1);
    EXPECT_EQ(timer.periodMs, 50);
    pty.Write({1, 2, 3});
    ASSERT_TRUE(Arrived(line, 3));
    // A second OpenPort on the open line returns true, keeps the 3 waiting bytes and does not
    // restart the timer.
    EXPECT_TRUE(line.OpenPort());  // no purge, no new settings
    EXPECT_EQ(line.InputCount(), 3u);
    EXPECT_EQ(timer.starts, 1);
    // Name, port and buffer-size writes made while the line is open are not applied.
    line.SetPortName("COM5");
    line.SetPort(pnCOM7);
    line.SetInBufSize(500);
    EXPECT_EQ(line.PortName(), pty.SlavePath());
    EXPECT_EQ(line.InBufSize(), 2048u);
}

// The owner's resolver reads the port map at each open, so an edit applies at the next one.
TEST(SerialLineOpen, PortMapInTheSettingsFileIsFollowed) {
    PtyPair pty;
    const std::string dir = testing::TempDir() + "/xdg-portmap";
    std::filesystem::create_directories(dir);
    const std::string ini = dir + "/Kvarn_print.ini";
    std::ofstream(ini) << "[Ports]\nCOM4=/dev/kvarn-no-such-device\n";
    TSerialLine line;
    // The resolver reads the ini at each open, so rewriting COM4's entry between opens changes the
    // device used.
    line.SetPortResolver(SettingsPortResolver(ini));
    line.SetPortName("COM4");
    EXPECT_FALSE(line.OpenPort());
    std::ofstream(ini) << "[Ports]\nCOM4=" << pty.SlavePath() << "\n";
    EXPECT_TRUE(line.OpenPort());
}

TEST(SerialLineOpen, WithoutAResolverOfItsOwnTheLineTakesThePlainRule) {
    TSerialLine line;
    line.SetPortName("COM250");
    EXPECT_FALSE(line.OpenPort());
    // The device tried is kept in LastStatus even though the open fails.
    EXPECT_EQ(line.LastStatus().device, "/dev/ttyS249");
    line.SetPortName("LPT1");
    EXPECT_FALSE(line.OpenPort());
    EXPECT_EQ(line.LastStatus().error, PortError::BadName);
}

// --- line settings -----------------------------------------------------------------------

TEST(SerialLineSettings, AreVisibleFromTheOtherSide) {
    PtyPair pty;
    TSerialLine line;
    line.SetPortName(pty.SlavePath());
    line.SetBaudRateValue(115200);
    ASSERT_TRUE(line.OpenPort());
    // Raw 8N1 at 115200: no parity, two stop bits or hardware flow, no canonical mode, echo,
    // signals or output processing. XON is 0x11 and XOFF 0x13.
    termios2 t = pty.Settings();
    EXPECT_EQ(t.c_ospeed, 115200u);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cc[VSTART], 0x11);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);

    // A pseudo-terminal keeps only some of the bits; stop bits it keeps.
    line.SetStopBits(sb2BITS);
    EXPECT_TRUE(pty.Settings().c_cflag & CSTOPB);
    line.SetHwFlow(hfRTSCTS);
    line.SetSwFlow(sfXONXOFF);
    t = pty.Settings();
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
    // Non-standard rates such as 31250 reach the terminal as given through c_ospeed.
    for (uint32_t rate : {2400u, 31250u, 250000u, 1000000u}) {
        line.SetBaudRateValue(rate);
        EXPECT_EQ(pty.Settings().c_ospeed, rate);
    }
}

TEST(SerialLineSettings, TermiosCarriesEveryFraming) {
    struct Case {
        TDataBits bits;
        TParity parity;
        TStopBits stop;
        tcflag_t size, parityFlags;
        bool stopFlag;
    } cases[] = {
        {db5BITS, ptODD, sb1HALFBITS, CS5, PARENB | PARODD, true},
        {db6BITS, ptEVEN, sb2BITS, CS6, PARENB, true},
        {db7BITS, ptMARK, sb1BITS, CS7, PARENB | PARODD | CMSPAR, false},
        {db8BITS, ptSPACE, sb1BITS, CS8, PARENB | CMSPAR, false},
        {db8BITS, ptNONE, sb1BITS, CS8, 0, false},
    };
    // One and a half stop bits set CSTOPB just as two do. Mark parity is PARENB|PARODD|CMSPAR and
    // space is PARENB|CMSPAR. Input parity checking (INPCK) and hang-up on close (HUPCL) stay off
    // in every case.
    for (const auto& c : cases) {
        LineConfig config;
        config.dataBits = c.bits;
        config.parity = c.parity;
        config.stopBits = c.stop;
        const termios2 t = TermiosFor(config);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parityFlags);
        EXPECT_EQ(bool(t.c_cflag & CSTOPB), c.stopFlag);
        EXPECT_FALSE(t.c_iflag & INPCK);
        EXPECT_FALSE(t.c_cflag & HUPCL);
    }
}

TEST(SerialLineSettings, RateChangeOnOpenPortDiscardsWaitingInput) {
    PtyPair pty;
    TSerialLine line;
    line.SetPortName(pty.SlavePath());
    ASSERT_TRUE(line.OpenPort());
    pty.Write({1, 2, 3, 4});
    ASSERT_TRUE(Arrived(line, 4));
    ASSERT_EQ(line.InputCount(), 4u);
    // A rate change on an open port drops input that was waiting and applies the new speed at
    // once.
    line.SetBaudRate(br57600);
    EXPECT_EQ(line.InputCount(), 0u);
    EXPECT_EQ(pty.Settings().c_ospeed, 57600u);
}

TEST(SerialLineSettings, CloseRestoresTheTerminalAsFound) {
    PtyPair pty;
    const termios2 before = pty.Settings();
    {
        TSerialLine line;
        line.SetPortName(pty.SlavePath());
        line.SetBaudRateValue(2400);
        ASSERT_TRUE(line.OpenPort());
    }
    const termios2 after = pty.Settings();
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_ospeed, before.c_ospeed);
}

// --- transfers ---------------------------------------------------------------------------

class OpenLine : public testing::Test {
  protected:
    void SetUp() override {
        line.SetPortName(pty.SlavePath());
        line.SetBaudRateValue(115200);
        ASSERT_TRUE(line.OpenPort());
    }
    PtyPair pty;
    ManualTimer timer;
    // The ManualTimer never ticks by itself, so input stays in the line until a test reads it or
    // calls Tick.
    TSerialLine line{&timer};
};

TEST_F(OpenLine, SentBytesArriveInOrder) {
    const uint8_t frame[] = {0x02, 0x05, 0x11, 0x0E, 0x33, 0x15, 0x93, 0xBF};
    EXPECT_EQ(line.SendBytes(frame, sizeof frame), sizeof frame);
    EXPECT_TRUE(line.SendOneByte(0x06));
    EXPECT_EQ(pty.Read(9),
              std::vector<uint8_t>({0x02, 0x05, 0x11, 0x0E, 0x33, 0x15, 0x93, 0xBF, 0x06}));
}

TEST_F(OpenLine, SendingIntoALineThatTakesNothingGivesUpAfterTheTimeout) {
    line.SetOutputTimeout(50);
    // 1 MiB is written while nothing reads the other end. Sending gives up after the 50 ms output
    // time-out with a partial count, and that count equals what the other end then reads.
    std::vector<uint8_t> big(1 << 20, 'x');  // far more than the line buffers while unread
    const auto start = steady_clock::now();
    const uint32_t sent = line.SendBytes(big.data(), uint32_t(big.size()));
    const auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, big.size());
    EXPECT_GT(took, 50);
    EXPECT_LT(took, 1000);
    EXPECT_EQ(pty.ReadUntilQuiet(20).size(), sent);
}

TEST_F(OpenLine, SilentReceiveTimesOutStrictlyAfterTheLimit) {
    // Even a limit of 0 waits longer than zero, and every limit is allowed 80 ms of slack.
    for (uint32_t limit : {0u, 30u, 200u}) {
        line.SetInputTimeout(limit);
        uint8_t byte = 0xAA;
        const auto start = steady_clock::now();
        EXPECT_FALSE(line.ReceiveOneByte(byte));
        const auto took = duration_cast<microseconds>(steady_clock::now() - start).count();
        EXPECT_EQ(byte, 0xAA);
        EXPECT_GT(took, int64_t(limit) * 1000) << limit;
        EXPECT_LT(took, int64_t(limit) * 1000 + 80000) << limit;
    }
}

TEST_F(OpenLine, ByteArrivingMidWaitIsTakenPromptly) {
    std::thread peer([&] {
        // The byte comes about 60 ms into the wait, so the receive ends between 55 and 150 ms.
        std::this_thread::sleep_for(milliseconds(60));
        pty.Write({0x15});
    });
    uint8_t byte = 0;
    const auto start = steady_clock::now();
    EXPECT_TRUE(line.ReceiveOneByte(byte));
    const auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
    peer.join();
    EXPECT_EQ(byte, 0x15);
    EXPECT_GE(took, 55);
    EXPECT_LT(took, 150);
}

TEST_F(OpenLine, SilenceCountsFromTheLastByte) {
    // Bytes that keep coming every 30 ms never let a 150 ms limit run out, although all of
    // them together take longer than that.
    line.SetInputTimeout(150);
    std::thread peer([&] {
        for (uint8_t b = 1; b <= 8; ++b) {
            std::this_thread::sleep_for(milliseconds(30));
            pty.Write({b});
        }
    });
    uint8_t buf[8] = {};
    // Eight bytes at 30 ms each take about 240 ms, more than the 150 ms limit, yet all arrive.
    EXPECT_EQ(line.ReceiveBytes(buf, 8), 8u);
    peer.join();
    EXPECT_EQ(buf[7], 8);
}

TEST_F(OpenLine, TickDropsUnreadInputButNotDuringAReadOrAPause) {
    pty.Write({1, 2, 3});
    ASSERT_TRUE(Arrived(line, 3));
    // While polling is suspended a tick leaves the input alone. Once resumed, a tick with no
    // receive handler set drops it.
    line.SuspendPolling();
    timer.Tick();
    EXPECT_EQ(line.InputCount(), 3u);
    line.ResumePolling();
    timer.Tick();
    EXPECT_EQ(line.InputCount(), 0u);
}

TEST_F(OpenLine, TickHandsInputToTheReceiveHandler) {
    std::vector<uint8_t> got;
    line.SetOnReceiveData(
        [&](TSerialLine&, const uint8_t* d, uint32_t n) { got.insert(got.end(), d, d + n); });
    pty.Write({9, 8, 7});
    ASSERT_TRUE(Arrived(line, 3));
    // With a receive handler set, a tick hands the waiting bytes to it.
    timer.Tick();
    EXPECT_EQ(got, std::vector<uint8_t>({9, 8, 7}));
}

TEST_F(OpenLine, PacketModeDeliversWholePacketsAndTimesOutRemainders) {
    // The packet settings are made on a closed line and take effect with the open that follows.
    line.ClosePort();
    line.SetPacketSize(4);
    line.SetPacketTimeout(60);
    line.SetPacketMode(pmPass);
    ASSERT_TRUE(line.OpenPort());
    std::vector<std::vector<uint8_t>> packets;
    line.SetOnReceivePacket(
        [&](TSerialLine&, const uint8_t* d, uint32_t n) { packets.emplace_back(d, d + n); });
    pty.Write({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_TRUE(Arrived(line, 10));
    // The first tick cuts 10 bytes into two packets of 4 and leaves 2 waiting.
    timer.Tick();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[1], std::vector<uint8_t>({5, 6, 7, 8}));
    EXPECT_EQ(line.InputCount(), 2u);
    timer.Tick();  // remainder starts its clock
    EXPECT_EQ(packets.size(), 2u);
    // 80 ms is more than the 60 ms packet time-out, so the next tick delivers the short remainder.
    std::this_thread::sleep_for(milliseconds(80));
    timer.Tick();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[2], std::vector<uint8_t>({9, 10}));
}

TEST_F(OpenLine, PurgeDropsWaitingInput) {
    pty.Write({1, 2, 3});
    ASSERT_TRUE(Arrived(line, 3));
    // As the counts show, the first argument of PurgeBuffers is the one that drops waiting input.
    EXPECT_TRUE(line.PurgeBuffers(false, true));
    EXPECT_EQ(line.InputCount(), 3u);
    EXPECT_TRUE(line.PurgeBuffers(true, false));
    EXPECT_EQ(line.InputCount(), 0u);
}

TEST_F(OpenLine, OutputRoomAndClosingStopTheTimer) {
    EXPECT_GT(line.OutputRoom(), 0);
    // The room never exceeds the 2048-byte output buffer.
    EXPECT_LE(line.OutputRoom(), 2048);
    line.ClosePort();
    // Closing calls the timer's Stop, which clears its callback.
    EXPECT_FALSE(timer.onTick);
    EXPECT_FALSE(line.IsOpen());
}

TEST_F(OpenLine, TraceSeesBothDirections) {
    std::vector<std::pair<bool, uint8_t>> trace;
    // sent is true for outgoing bytes. Read(1) on the other end takes the byte sent before the
    // reply is written.
    line.SetOnTrace([&](bool sent, const uint8_t* d, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) trace.emplace_back(sent, d[i]);
    });
    line.SendOneByte(0x05);
    pty.Read(1);
    pty.Write({0x15});
    uint8_t b;
    line.ReceiveOneByte(b);
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0], std::make_pair(true, uint8_t(0x05)));
    EXPECT_EQ(trace[1], std::make_pair(false, uint8_t(0x15)));
}

}  // namespace
}  // namespace kvarn
