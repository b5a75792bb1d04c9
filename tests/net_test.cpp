// Network ports against real sockets: a scripted Telnet server in a thread, the emulator's TCP
// door, and kvarn-cli end to end over tcp://.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>

#include "emulator/Register.h"
#include "protocol/Frame.h"
#include "serial/Clock.h"
#include "serial/NetAddress.h"
#include "serial/NetPort.h"
#include "serial/SerialLine.h"
#include "serial/Telnet.h"
#include "tests/ComPortCommands.h"
#include "tests/Process.h"
#include "tests/SocketPeer.h"

namespace kvarn {
namespace {

using test::Bytes;
using test::Connection;
using test::ScriptedPeer;
namespace tn = telnet;

// These are the Telnet command bytes as RFC 854 numbers them; each command on the wire starts with
// IAC.
constexpr uint8_t IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;
// One bound for every wait in these helpers, so a peer that hangs makes a test fail instead of
// blocking it.
constexpr uint32_t kWaitMs = 3000;

// Joins the parts in the order given; the scripts compare whole byte runs, so order matters.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// What the client says first on rfc2217://, and a server that agrees to all of it.
const Bytes kOpening = {IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 44};
// Each of the client's WILLs is answered with DO and each DO with WILL. Option 44 is
// COM-PORT-OPTION, the one the failure cases below refuse.
const Bytes kAgreement = {IAC, DO, 0, IAC, WILL, 0, IAC, DO, 3, IAC, WILL, 3, IAC, DO, 44};

// The server's answer to a value command: the same with the code raised by 100.
Bytes AnswerTo(Bytes command) {
    // Byte 3 is the command code that follows IAC SB 44. The command is taken by value, so the
    // caller's copy stays unchanged.
    command[3] += tn::kServerCodeOffset;
    return command;
}

// The commands for the driver's default line (9600 8N1, no flow control, RTS and DTR on).
Bytes LineCommands(uint32_t baud) {
    // These must match the client's bytes exactly and in this order, because ServeSetUp compares
    // them as one run.
    return Cat({tn::SetBaudRate(baud), tn::SetDataSize(db8BITS), tn::SetParity(ptNONE),
                tn::SetStopSize(sb1BITS), tn::SetControl(tn::Control::NoFlow),
                tn::SetControl(tn::Control::RtsOn), tn::SetControl(tn::Control::DtrOn)});
}
// There are only four answers: the client does not wait for answers to its SET-CONTROL commands,
// so the server sends none for the three of them.
Bytes LineAnswers(uint32_t baud) {
    return Cat({AnswerTo(tn::SetBaudRate(baud)), AnswerTo(tn::SetDataSize(db8BITS)),
                AnswerTo(tn::SetParity(ptNONE)), AnswerTo(tn::SetStopSize(sb1BITS))});
}

// The server's side of a connection that ends up with the line set up.
void ServeSetUp(Connection& c, uint32_t baud = 9600) {
    // The server reads exactly the opening, agrees, reads the line commands and answers them. Any
    // other order or content fails these byte comparisons.
    EXPECT_EQ(c.Read(kOpening.size()), kOpening);
    c.Send(kAgreement);
    EXPECT_EQ(c.Read(LineCommands(baud).size()), LineCommands(baud));
    c.Send(LineAnswers(baud));
}

void Expect(Connection& c, const Bytes& wanted, const char* what) {
    EXPECT_EQ(c.Read(wanted.size()), wanted) << what;
}

// Loops over partial writes until every byte is out. It gives up on a negative write, on a port
// reported Gone, or once kWaitMs has passed since the start. It returns true only when all bytes
// were written.
bool WriteAll(IPort& port, const Bytes& data) {
    size_t done = 0;
    const uint32_t start = TickMs();
    while (done < data.size() && ElapsedMs(start, TickMs()) < kWaitMs) {
        const long n = port.WriteSome(data.data() + done, data.size() - done);
        if (n < 0) return false;
        done += size_t(n);
        if (done < data.size() && port.WaitWritable(kWaitMs) == WaitResult::Gone) return false;
    }
    return done == data.size();
}

// Gathers up to n bytes but stops early on a timeout, a Gone port or a read error. The result is
// then shorter than asked, which makes the caller's comparison fail and show what did arrive.
Bytes ReadExactly(IPort& port, size_t n) {
    Bytes out(n);
    size_t got = 0;
    const uint32_t start = TickMs();
    while (got < n && ElapsedMs(start, TickMs()) < kWaitMs) {
        if (port.WaitReadable(kWaitMs) != WaitResult::Ready) break;
        const long r = port.ReadSome(out.data() + got, n - got);
        if (r < 0) break;
        got += size_t(r);
    }
    out.resize(got);
    return out;
}

// --- names -------------------------------------------------------------------------------

TEST(NetAddress, ParsesHostsAndPortsOfBothSchemes) {
    // A valid name needs a scheme (matched in any case), a host, and a decimal port from 1 to
    // 65535 without leading zeros. An IPv6 host must be bracketed; the brackets are stripped, and
    // a zone suffix is kept. A trailing slash after the port is accepted.
    const struct {
        std::string name;
        bool ok;
        NetScheme scheme;
        std::string host, port;
    } cases[] = {
        {"tcp://127.0.0.1:4000", true, NetScheme::Tcp, "127.0.0.1", "4000"},
        {"TCP://cash-desk.local:23", true, NetScheme::Tcp, "cash-desk.local", "23"},
        {"rfc2217://[::1]:7000", true, NetScheme::Rfc2217, "::1", "7000"},
        {"RFC2217://ser2net:65535/", true, NetScheme::Rfc2217, "ser2net", "65535"},
        {"rfc2217://[fe80::1%eth0]:1", true, NetScheme::Rfc2217, "fe80::1%eth0", "1"},
        {"tcp://host", false, {}, {}, {}},
        {"tcp://:4000", false, {}, {}, {}},
        {"tcp://host:", false, {}, {}, {}},
        {"tcp://host:0", false, {}, {}, {}},
        {"tcp://host:65536", false, {}, {}, {}},
        {"tcp://host:04000", false, {}, {}, {}},
        {"tcp://host:40x", false, {}, {}, {}},
        {"tcp://::1:4000", false, {}, {}, {}},
        {"tcp://[]:4000", false, {}, {}, {}},
        {"tcp://ho st:4000", false, {}, {}, {}},
        {"udp://host:4000", false, {}, {}, {}},
        {"/dev/ttyS0", false, {}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto a = ParseNetAddress(c.name);
        EXPECT_EQ(a.has_value(), c.ok) << c.name;
        if (!a) continue;
        EXPECT_EQ(a->scheme, c.scheme) << c.name;
        EXPECT_EQ(a->host, c.host) << c.name;
        EXPECT_EQ(a->port, c.port) << c.name;
    }
    // NetSchemeOf also ignores case, and gives no value for a serial name such as COM1.
    EXPECT_EQ(NetSchemeOf("Rfc2217://x"), NetScheme::Rfc2217);
    EXPECT_FALSE(NetSchemeOf("COM1"));
    EXPECT_TRUE(IsDirectDeviceName("tCp://x:1"));
}

// --- data and negotiation ----------------------------------------------------------------

TEST(NetPort, DataByteFFTravelsEscapedOnTelnetAndAsItIsOnRawTcp) {
    const struct {
        const char* scheme;
        Bytes sentWire, receivedWire, received;
    } cases[] = {
        {"rfc2217", {0x05, 0xFF, 0xFF, 0x10}, {0xFF, 0xFF, 0x06, 0xFF, 0xFF}, {0xFF, 0x06, 0xFF}},
        {"tcp", {0x05, 0xFF, 0x10}, {0xFF, 0xFF, 0x06}, {0xFF, 0xFF, 0x06}},
    };
    for (const auto& c : cases) {
        const bool telnet = std::string(c.scheme) == "rfc2217";
        // The script runs in the peer's own thread and captures the case by reference, which is
        // valid because the peer lives only within this loop pass.
        ScriptedPeer peer([&](Connection& conn) {
            if (telnet) ServeSetUp(conn);
            Expect(conn, c.sentWire, c.scheme);
            conn.Send(c.receivedWire);
            conn.WaitClosed();
        });
        NetPort port;
        const PortStatus opened = port.Open(peer.Name(c.scheme));
        ASSERT_EQ(opened.error, PortError::None) << opened.detail;
        // Configuring the default line is what sends the 9600 8N1 commands on rfc2217, which
        // ServeSetUp's default speed expects.
        ASSERT_EQ(port.Configure(LineConfig{}).error, PortError::None) << c.scheme;
        EXPECT_TRUE(WriteAll(port, {0x05, 0xFF, 0x10})) << c.scheme;
        EXPECT_EQ(ReadExactly(port, c.received.size()), c.received) << c.scheme;
        // Starting from 99 proves that InputQueued really wrote 0 after every data byte was
        // consumed.
        uint32_t queued = 99;
        EXPECT_TRUE(port.InputQueued(queued));
        EXPECT_EQ(queued, 0u) << c.scheme;
        port.Close();
    }
}

// The server mixes data with negotiation. WILL 1 is refused with DONT 1, and DO 99 with WONT 99.
// The modem-state notice 0x30 sets CTS and DSR, and IAC IAC yields one 0xFF data byte. The data
// left is 06 02 03 FF AA, five bytes.
TEST(NetPort, NegotiationInTheMiddleOfAnAnswerIsNeitherDataNorCounted) {
    // The promise holds back the split notice until the client has read the first answer, so the
    // later signal change is checked on its own.
    std::promise<void> go;
    auto goSeen = go.get_future();
    ScriptedPeer peer([&](Connection& c) {
        ServeSetUp(c);
        c.Send(Cat({{0x06, 0x02},
                    {IAC, WILL, 1},  // echo: refused
                    {0x03},
                    {IAC, SB, 44, 107, 0x30, IAC, SE},  // CTS and DSR on
                    {IAC, IAC},
                    {IAC, DO, 99},  // unknown: refused
                    {0xAA}}));
        Expect(c, {IAC, DONT, 1, IAC, WONT, 99}, "refusals");
        if (goSeen.wait_for(std::chrono::seconds(3)) != std::future_status::ready) return;
        // A notice cut in two, the rest of the answer after it.
        c.Send({IAC, SB, 44});
        // The pause makes the notice arrive in two reads, so the client has to keep its parse
        // state between reads.
        SleepMs(50);
        c.Send({107, 0x10, IAC, SE, 0x55});
        c.WaitClosed();
    });
    NetPort port;
    ASSERT_EQ(port.Open(peer.Name("rfc2217")).error, PortError::None);
    TLineSignals lines = 0;
    // ModemSignals reports false until the server has sent a modem-state notice.
    EXPECT_FALSE(port.ModemSignals(lines));  // nothing heard yet
    ASSERT_EQ(port.Configure(LineConfig{}).error, PortError::None);
    uint32_t queued = 0;
    // The loop polls until 5 bytes are counted. Bytes that belong to negotiation never enter that
    // count.
    for (const uint32_t start = TickMs(); queued < 5 && ElapsedMs(start, TickMs()) < kWaitMs;) {
        ASSERT_TRUE(port.InputQueued(queued));
        if (queued < 5) port.WaitReadable(100);
    }
    EXPECT_EQ(queued, 5u);
    uint8_t buf[16];
    // Asking for 16 bytes returns exactly 5, so no negotiation byte leaked into the data.
    ASSERT_EQ(port.ReadSome(buf, sizeof buf), 5);
    EXPECT_EQ(Bytes(buf, buf + 5), (Bytes{0x06, 0x02, 0x03, 0xFF, 0xAA}));
    ASSERT_TRUE(port.ModemSignals(lines));
    EXPECT_EQ(lines, lsCTS | lsDSR);

    go.set_value();
    EXPECT_EQ(ReadExactly(port, 1), Bytes{0x55});
    ASSERT_TRUE(port.ModemSignals(lines));
    // The second notice, 0x10, leaves only CTS on.
    EXPECT_EQ(lines, lsCTS);
    port.Close();
}

// The line's setters go through Configure: each change sends its own command and no other.
TEST(NetPort, LineSettingsGoToTheServerWhenTheyChange) {
    // Every change to a line setting sends its own command followed by a purge of both directions.
    // The purge is also sent after opening. Setting the speed to its current value sends only the
    // purge. After the last purge the server expects silence.
    const Bytes purge = tn::PurgeData(true, true);
    ScriptedPeer peer([&](Connection& c) {
        ServeSetUp(c, 9600);
        Expect(c, purge, "purge on open");
        c.Send(AnswerTo(purge));
        Expect(c, tn::SetBaudRate(19200), "new speed");
        c.Send(AnswerTo(tn::SetBaudRate(19200)));
        Expect(c, purge, "purge after the speed");
        c.Send(AnswerTo(purge));
        Expect(c, tn::SetParity(ptEVEN), "new parity");
        c.Send(AnswerTo(tn::SetParity(ptEVEN)));
        Expect(c, purge, "purge after the parity");
        c.Send(AnswerTo(purge));
        Expect(c, tn::SetControl(tn::Control::RtsCts), "flow control, no answer awaited");
        Expect(c, purge, "purge after the flow control");
        c.Send(AnswerTo(purge));
        Expect(c, purge, "the same speed again: a purge and nothing else");
        c.Send(AnswerTo(purge));
        EXPECT_EQ(c.ReadUntilQuiet(200), Bytes{});
    });
    TSerialLine line;
    line.SetPortName(peer.Name("rfc2217"));
    line.SetBaudRateValue(9600);
    // Opening the line sends the whole setup at 9600 and then the purge on open.
    ASSERT_TRUE(line.OpenPort()) << line.LastStatus().detail;
    line.SetBaudRateValue(19200);
    EXPECT_EQ(line.LastStatus().error, PortError::None) << line.LastStatus().detail;
    line.SetParity(ptEVEN);
    EXPECT_EQ(line.LastStatus().error, PortError::None) << line.LastStatus().detail;
    // SetHwFlow sends SET-CONTROL and, by the server's script, a purge, without waiting for an
    // answer to the control command.
    line.SetHwFlow(hfRTSCTS);
    line.SetBaudRateValue(19200);
    EXPECT_EQ(line.LastStatus().error, PortError::None) << line.LastStatus().detail;
    SleepMs(100);  // the peer's look for stray bytes
    line.ClosePort();
}

// Configure fails with Unsupported in three cases, each with its own detail text. In the first the
// server refuses option 44 with DONT. In the second it never answers, as a raw port would, so the
// client has to stop waiting. In the third it answers the speed command with 4800 instead of 9600.
TEST(NetPort, ServerThatWillNotSetTheLineFailsConfigure) {
    const struct {
        const char* what;
        std::function<void(Connection&)> server;
        const char* detail;
    } cases[] = {
        {"refuses COM-PORT-OPTION",
         [](Connection& c) {
             c.Read(kOpening.size());
             c.Send({IAC, DO, 0, IAC, WILL, 0, IAC, DO, 3, IAC, WILL, 3, IAC, DONT, 44});
             c.WaitClosed();
         },
         "refused COM-PORT-OPTION"},
        {"says nothing (a raw port)",
         [](Connection& c) {
             c.Read(kOpening.size());
             c.WaitClosed();
         },
         "no answer to COM-PORT-OPTION"},
        {"sets another speed",
         [](Connection& c) {
             c.Read(kOpening.size());
             c.Send(kAgreement);
             c.Read(LineCommands(9600).size());
             c.Send(Cat({AnswerTo(tn::SetBaudRate(4800)), AnswerTo(tn::SetDataSize(db8BITS)),
                         AnswerTo(tn::SetParity(ptNONE)), AnswerTo(tn::SetStopSize(sb1BITS))}));
             c.WaitClosed();
         },
         "did not apply SET-BAUDRATE"},
    };
    for (const auto& c : cases) {
        ScriptedPeer peer(c.server);
        NetPort port;
        ASSERT_EQ(port.Open(peer.Name("rfc2217")).error, PortError::None);
        const PortStatus status = port.Configure(LineConfig{});
        EXPECT_EQ(status.error, PortError::Unsupported) << c.what;
        EXPECT_NE(status.detail.find(c.detail), std::string::npos)
            << c.what << ": " << status.detail;
        port.Close();
    }
}

// --- connections that fail -----------------------------------------------------------------

TEST(NetPort, ConnectionsThatFailSayWhy) {
    // Every failure names the device it was given and carries a non-empty detail, and the port
    // stays closed. Only a refused connection has a system errno; failed lookups and bad names
    // report 0.
    test::RefusingPort refusing;
    const std::string refused = "tcp://127.0.0.1:" + std::to_string(refusing.Port());
    const struct {
        std::string name;
        PortError error;
        int sysErrno;
    } cases[] = {
        {refused, PortError::Refused, ECONNREFUSED},
        {"rfc2217://127.0.0.1:" + std::to_string(refusing.Port()), PortError::Refused,
         ECONNREFUSED},
        {"tcp://kvarn-register.invalid:4000", PortError::HostNotFound, 0},
        {"tcp://kvarn-register", PortError::BadName, 0},
        {"rfc2217://[::1:4000", PortError::BadName, 0},
    };
    for (const auto& c : cases) {
        NetPort port;
        const PortStatus status = port.Open(c.name);
        EXPECT_EQ(status.error, c.error) << c.name;
        EXPECT_EQ(status.sysErrno, c.sysErrno) << c.name;
        EXPECT_EQ(status.device, c.name);
        EXPECT_FALSE(status.detail.empty()) << c.name;
        EXPECT_FALSE(port.IsOpen());
    }
    NetPort port;
    // For a refused connection the detail is exactly the system's text for ECONNREFUSED.
    EXPECT_EQ(port.Open(refused).detail, std::strerror(ECONNREFUSED));

    // Through the line, the status is the line's last one.
    TSerialLine line;
    line.SetPortName(refused);
    EXPECT_FALSE(line.OpenPort());
    EXPECT_EQ(line.LastStatus().error, PortError::Refused);
}

TEST(NetPort, ConnectionThatNeverCompletesTimesOut) {
    test::SilentPort silent;
    // The connect attempt to this port never completes, so Open gives up on its own with ETIMEDOUT
    // and the system's text for it.
    NetPort port;
    const PortStatus status = port.Open("tcp://127.0.0.1:" + std::to_string(silent.Port()));
    EXPECT_EQ(status.error, PortError::TimedOut);
    EXPECT_EQ(status.sysErrno, ETIMEDOUT);
    EXPECT_EQ(status.detail, std::strerror(ETIMEDOUT));
}

// Bytes sent before the peer closed are still delivered. After that every call reports the end:
// reads and writes return -1, waits return Gone, and the queue and drain calls return false. The
// second WaitReadable shows that this state persists.
TEST(NetPort, DroppedConnectionEndsEveryCallAtOnce) {
    for (const char* scheme : {"tcp", "rfc2217"}) {
        const bool telnet = std::string(scheme) == "rfc2217";
        ScriptedPeer peer([&](Connection& c) {
            if (telnet) ServeSetUp(c);
            c.Send({0x06, 0x02});  // the last bytes before the end are still delivered
            c.Close();
        });
        NetPort port;
        ASSERT_EQ(port.Open(peer.Name(scheme)).error, PortError::None);
        ASSERT_EQ(port.Configure(LineConfig{}).error, PortError::None);
        EXPECT_EQ(ReadExactly(port, 2), (Bytes{0x06, 0x02})) << scheme;
        EXPECT_EQ(port.WaitReadable(kWaitMs), WaitResult::Gone) << scheme;
        uint8_t b = 0x05;
        EXPECT_EQ(port.ReadSome(&b, 1), -1) << scheme;
        EXPECT_EQ(port.WriteSome(&b, 1), -1) << scheme;
        EXPECT_EQ(port.WaitWritable(kWaitMs), WaitResult::Gone) << scheme;
        EXPECT_EQ(port.WaitReadable(kWaitMs), WaitResult::Gone) << scheme;
        uint32_t n = 0;
        EXPECT_FALSE(port.InputQueued(n)) << scheme;
        EXPECT_FALSE(port.Drain(kWaitMs)) << scheme;
        EXPECT_EQ(port.GoneStatus().error, PortError::Dropped) << scheme;
        EXPECT_FALSE(port.GoneStatus().detail.empty()) << scheme;
    }
}

// When the connection drops during a read, the line closes itself and keeps the reason. The status
// holds the device name and the server-closed detail, and later sends fail.
TEST(NetPort, DroppedConnectionClosesTheLineWithTheReason) {
    ScriptedPeer peer([](Connection& c) {
        c.Read(1);  // the ENQ
        c.Close();
    });
    TSerialLine line;
    line.SetPortName(peer.Name("tcp"));
    ASSERT_TRUE(line.OpenPort());
    EXPECT_TRUE(line.SendOneByte(ctl::ENQ));
    uint8_t reply = 0;
    EXPECT_FALSE(line.ReceiveOneByte(reply));
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(line.LastStatus().error, PortError::Dropped);
    EXPECT_EQ(line.LastStatus().device, peer.Name("tcp"));
    EXPECT_EQ(line.LastStatus().detail, "connection closed by the server");
    EXPECT_FALSE(line.SendOneByte(ctl::ENQ));
}

// --- the emulator's TCP door -----------------------------------------------------------------

TEST(EmulatorTcp, AnswersOneClientAtATime) {
    test::Emulator emu({"--tcp", "0", "--speed", "9600"});
    ASSERT_EQ(emu.TcpPort().rfind("tcp://127.0.0.1:", 0), 0u) << emu.TcpPort();
    NetPort first, second;
    ASSERT_EQ(first.Open(emu.TcpPort()).error, PortError::None);
    // The socket has no speed: the register answers whatever --speed says.
    EXPECT_TRUE(WriteAll(first, {ctl::ENQ}));
    EXPECT_EQ(ReadExactly(first, 1), Bytes{ctl::NAK});
    // A second caller is let in by the system and put out by the emulator.
    ASSERT_EQ(second.Open(emu.TcpPort()).error, PortError::None);
    // The second connection succeeds at the socket level, but the emulator closes it at once while
    // the first client is being served.
    EXPECT_EQ(second.WaitReadable(kWaitMs), WaitResult::Gone);
    EXPECT_EQ(second.GoneStatus().error, PortError::Dropped);
    first.Close();
    // Once the first client closes, a new one is served again.
    NetPort third;
    ASSERT_EQ(third.Open(emu.TcpPort()).error, PortError::None);
    EXPECT_TRUE(WriteAll(third, {ctl::ENQ}));
    EXPECT_EQ(ReadExactly(third, 1), Bytes{ctl::NAK});
}

// A name (which may stand for ::1 before 127.0.0.1: every address is tried) and IPv6.
TEST(EmulatorTcp, ReachedByNameAndOverIpv6) {
    test::Emulator v4({"--tcp", "0"});
    test::Emulator v6({"--tcp", "[::1]:0"});
    ASSERT_EQ(v6.TcpPort().rfind("tcp://[::1]:", 0), 0u) << v6.TcpPort();
    // The name reuses v4's port number after the last colon, so "localhost" must reach the IPv4
    // listener whichever address the lookup lists first.
    const std::string byName =
        "tcp://localhost:" + v4.TcpPort().substr(v4.TcpPort().rfind(':') + 1);
    for (const std::string& name : {byName, v6.TcpPort()}) {
        NetPort port;
        const PortStatus status = port.Open(name);
        ASSERT_EQ(status.error, PortError::None) << name << ": " << status.detail;
        EXPECT_TRUE(WriteAll(port, {ctl::ENQ})) << name;
        EXPECT_EQ(ReadExactly(port, 1), Bytes{ctl::NAK}) << name;
    }
}

// --- kvarn-cli over tcp:// ---------------------------------------------------------------------

class CliOverTcp : public testing::Test {
  protected:
    // Puts the cli binary and its --port option in front of the arguments. It runs with the
    // fixture's configuration home in the environment and a 30-second default deadline.
    test::RunResult Cmd(const std::string& port, std::vector<std::string> args,
                        int deadlineMs = 30000) {
        args.insert(args.begin(), {test::BinaryPath("kvarn-cli"), "--port", port});
        return test::Run(args, {home.Env()}, {}, deadlineMs);
    }
    // Each test gets its own home, so the port map written by one test cannot reach another.
    test::ConfigHome home;
};

TEST_F(CliOverTcp, ConnectStatusAndPrintTheSample) {
    test::Emulator emu({"--tcp", "0", "--model", "КВАРН-МИНИ-ФР-К"});
    auto r = Cmd(emu.TcpPort(), {"connect"});
    EXPECT_EQ(r.status, 0) << r.err;
    // connect prints the model name the emulator was started with.
    EXPECT_EQ(r.out, "КВАРН-МИНИ-ФР-К\n");
    r = Cmd(emu.TcpPort(), {"status"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("РЕЖИМ ФР -Закрытая смена.\n", 0), 0u) << r.out;
    r = Cmd(emu.TcpPort(), {"print"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The printed sample appears on the emulator's paper, including the total line.
    const std::string paper = emu.Paper();
    EXPECT_NE(paper.find("B │ИТОГ              ≡500.00"), std::string::npos) << paper;
    // The port map may name it too.
    std::ofstream(home.IniPath()) << "[Ports]\nCOM7=" << emu.TcpPort() << "\n";
    EXPECT_EQ(Cmd("COM7", {"connect"}).status, 0);
}

TEST_F(CliOverTcp, NoRegisterWhereTheConnectionFails) {
    test::RefusingPort refusing;
    for (const std::string& port : {"tcp://127.0.0.1:" + std::to_string(refusing.Port()),
                                    std::string("rfc2217://kvarn-register.invalid:2217")}) {
        const auto r = Cmd(port, {"status"});
        EXPECT_FALSE(r.killed) << port;
        // Exit status 3 with the no-connection message is given both for a refused connection and
        // for a host that does not resolve. killed being false shows the run ended before its
        // deadline.
        EXPECT_EQ(r.status, 3) << port;
        EXPECT_NE(r.err.find("С ФР нет связи"), std::string::npos) << port << ": " << r.err;
    }
}

// A register behind a socket that goes away after printing a few lines of a receipt.
class VanishingRegister {
  public:
    // The lambda captures this. printed_ is declared before peer_, so it is initialised before the
    // peer's thread can start Serve.
    explicit VanishingRegister(int linesBeforeClosing)
        : peer_([this, linesBeforeClosing](Connection& c) { Serve(c, linesBeforeClosing); }) {}
    std::string Name() const { return peer_.Name("tcp"); }
    int Printed() const { return printed_; }

  private:
    // Runs an emulated register over the socket. Each paper event raises the count, and the
    // connection closes once the wanted number of lines has been printed or 10 seconds have
    // passed.
    void Serve(Connection& c, int lines) {
        emu::RegisterOptions options;
        options.modelName = "KVARN";
        emu::EmulatedRegister reg(options, [this](const emu::PaperEvent&) { ++printed_; });
        const uint32_t start = TickMs();
        while (printed_ < lines && ElapsedMs(start, TickMs()) < 10000) {
            // QuietDeadline gives how long the register can stay idle before OnQuiet is due.
            // Polling one millisecond past it makes sure that moment has passed on waking; without
            // a deadline the poll wakes every 100 ms.
            const auto quiet = reg.QuietDeadline(TickMs());
            pollfd p{c.Fd(), POLLIN, 0};
            if (poll(&p, 1, quiet ? int(*quiet) + 1 : 100) > 0) {
                uint8_t buf[256];
                const ssize_t n = recv(c.Fd(), buf, sizeof buf, 0);
                // recv returning 0 or an error means the client has gone, so the loop ends without
                // printing more.
                if (n <= 0) return;
                // Each received byte goes to the register on its own, and whatever it answers is
                // sent back at once.
                for (ssize_t i = 0; i < n; ++i) c.Send(reg.OnByte(buf[i], TickMs()));
            }
            // OnQuiet runs on every pass, so the register's time-driven replies go out whether or
            // not bytes arrived.
            c.Send(reg.OnQuiet(TickMs()));
        }
        c.Close();
    }

    // The count is atomic because the peer's thread increments it while the test thread reads it
    // through Printed.
    std::atomic<int> printed_ = 0;
    ScriptedPeer peer_;
};

TEST_F(CliOverTcp, ServerClosingMidPrintEndsTheRunSoonWithAnError) {
    // The server closes after three paper lines, in the middle of the sample receipt.
    VanishingRegister reg(3);
    const auto r = Cmd(reg.Name(), {"print"}, 20000);
    EXPECT_FALSE(r.killed);
    EXPECT_NE(r.status, 0);
    // Exactly three lines reached the paper before the connection ended.
    EXPECT_EQ(reg.Printed(), 3);
    EXPECT_NE(r.err.find("Связь с ФР потеряна: соединение разорвано."), std::string::npos) << r.err;
    // A sanity bound, not a timing goal: a client that spun on the dead socket for the rest of
    // the receipt would burn far more.
    EXPECT_LT(r.cpuMs, 300) << "CPU " << r.cpuMs << " ms";
}

}  // namespace
}  // namespace kvarn
