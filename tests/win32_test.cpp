// Windows' own parts: the device control block, the error mapping, the platform query, the
// file helpers and the port resolver. Runs under Wine (wine_test.sh) or on Windows. The tests
// on a live port need KVARN_TEST_COM, a COM name that a register emulator answers on.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "operations/LocalTime.h"
#include "serial/SerialLine.h"
#include "serial/Win32Port.h"
#include "settings/FileIo.h"
#include "settings/PortMap.h"

namespace kvarn {
namespace {

// --- The device control block -----------------------------------------------------------

struct DcbCase {
    // Pairs a line configuration with the DCB values it must produce: byte size, parity, stop
    // bits, RTS and DTR modes, and whether CTS output flow and XON/XOFF are on.
    const char* name;
    LineConfig config;
    BYTE byteSize, parity, stopBits;
    DWORD rts, dtr;
    bool ctsFlow, xonXoff;
};

// Fills only the six fields the DCB cases vary. Everything else keeps LineConfig's defaults.
LineConfig Config(TDataBits bits, TParity parity, TStopBits stop, THwFlowControl hw,
                  TSwFlowControl sw, bool dtr) {
    LineConfig c;
    c.dataBits = bits;
    c.parity = parity;
    c.stopBits = stop;
    c.hwFlow = hw;
    c.swFlow = sw;
    c.dtrOn = dtr;
    return c;
}

// In this table, hfNONERTSON gives RTS held enabled and hfNONE gives RTS disabled. Only hfRTSCTS
// gives handshake with CTS output flow, and only dtrOn false gives DTR disabled.
const DcbCase kDcbCases[] = {
    {"8N1 RTS on (the program's own)", Config(db8BITS, ptNONE, sb1BITS, hfNONERTSON, sfNONE, true),
     8, NOPARITY, ONESTOPBIT, RTS_CONTROL_ENABLE, DTR_CONTROL_ENABLE, false, false},
    {"7E1 RTS off, DTR off", Config(db7BITS, ptEVEN, sb1BITS, hfNONE, sfNONE, false), 7, EVENPARITY,
     ONESTOPBIT, RTS_CONTROL_DISABLE, DTR_CONTROL_DISABLE, false, false},
    {"7O2 RTS/CTS", Config(db7BITS, ptODD, sb2BITS, hfRTSCTS, sfNONE, true), 7, ODDPARITY,
     TWOSTOPBITS, RTS_CONTROL_HANDSHAKE, DTR_CONTROL_ENABLE, true, false},
    {"6 mark XON/XOFF", Config(db6BITS, ptMARK, sb1BITS, hfNONERTSON, sfXONXOFF, true), 6,
     MARKPARITY, ONESTOPBIT, RTS_CONTROL_ENABLE, DTR_CONTROL_ENABLE, false, true},
    {"5 space 1.5", Config(db5BITS, ptSPACE, sb1HALFBITS, hfNONE, sfNONE, true), 5, SPACEPARITY,
     ONE5STOPBITS, RTS_CONTROL_DISABLE, DTR_CONTROL_ENABLE, false, false},
    // The UART's long stop: 1.5 with 5-bit words, 2 with longer ones, whichever was asked.
    {"5 bits with 2 stop", Config(db5BITS, ptNONE, sb2BITS, hfNONE, sfNONE, true), 5, NOPARITY,
     ONE5STOPBITS, RTS_CONTROL_DISABLE, DTR_CONTROL_ENABLE, false, false},
    {"8 bits with 1.5 stop", Config(db8BITS, ptNONE, sb1HALFBITS, hfNONE, sfNONE, true), 8,
     NOPARITY, TWOSTOPBITS, RTS_CONTROL_DISABLE, DTR_CONTROL_ENABLE, false, false},
};

TEST(Dcb, EachLineSettingLandsInItsField) {
    for (const DcbCase& c : kDcbCases) {
        SCOPED_TRACE(c.name);
        // DcbFor needs no open port, so the whole mapping is checked without hardware.
        const DCB d = DcbFor(c.config);
        // The Windows API requires DCBlength to hold the structure size.
        EXPECT_EQ(d.DCBlength, sizeof(DCB));
        EXPECT_EQ(d.ByteSize, c.byteSize);
        EXPECT_EQ(d.Parity, c.parity);
        EXPECT_EQ(d.StopBits, c.stopBits);
        EXPECT_EQ(d.fRtsControl, c.rts);
        EXPECT_EQ(d.fDtrControl, c.dtr);
        EXPECT_EQ(bool(d.fOutxCtsFlow), c.ctsFlow);
        // XON/XOFF must be switched on for output and input together.
        EXPECT_EQ(bool(d.fOutX), c.xonXoff);
        EXPECT_EQ(bool(d.fInX), c.xonXoff);
    }
}

// Every case must leave binary mode on and turn off each option that watches DSR, replaces bytes,
// drops nulls or stops on errors, so bytes pass unchanged.
TEST(Dcb, RawBytesWithNothingWatchedOrReplaced) {
    for (const DcbCase& c : kDcbCases) {
        SCOPED_TRACE(c.name);
        const DCB d = DcbFor(c.config);
        EXPECT_TRUE(d.fBinary);
        EXPECT_FALSE(d.fParity);  // the parity bit is sent and expected, errors not flagged
        EXPECT_FALSE(d.fOutxDsrFlow);
        EXPECT_FALSE(d.fDsrSensitivity);
        EXPECT_FALSE(d.fErrorChar);
        EXPECT_FALSE(d.fNull);
        EXPECT_FALSE(d.fAbortOnError);
        EXPECT_EQ(d.EofChar, 0);
        EXPECT_EQ(d.EvtChar, 0);
    }
}

TEST(Dcb, RateQueueThresholdsAndFlowCharacters) {
    LineConfig c;
    c.baud = 115200;
    c.xonLimit = 100;
    c.xoffLimit = 200;
    c.xonChar = 0x21;
    c.xoffChar = 0x23;
    // Rate, queue limits and flow characters must be copied straight into the DCB.
    const DCB d = DcbFor(c);
    EXPECT_EQ(d.BaudRate, 115200u);
    EXPECT_EQ(d.XonLim, 100);
    EXPECT_EQ(d.XoffLim, 200);
    // XonChar and XoffChar are plain char in the DCB, so they are cast to BYTE before being
    // compared with byte values.
    EXPECT_EQ(BYTE(d.XonChar), 0x21);
    EXPECT_EQ(BYTE(d.XoffChar), 0x23);
    // A default LineConfig must give the customary XON 11h and XOFF 13h characters.
    EXPECT_EQ(BYTE(DcbFor(LineConfig{}).XonChar), 0x11);
    EXPECT_EQ(BYTE(DcbFor(LineConfig{}).XoffChar), 0x13);
}

// --- Errors and the platform ---------------------------------------------------------------

TEST(Win32Errors, MapToWhatTheOperatorCanDoAboutThem) {
    // Each listed Win32 code maps to one class the operator can act on: missing device, busy,
    // unsupported setting or device gone. An unrelated code such as ERROR_OUTOFMEMORY gives Other.
    const struct {
        DWORD code;
        PortError error;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, PortError::NotFound},
        {ERROR_PATH_NOT_FOUND, PortError::NotFound},
        {ERROR_ACCESS_DENIED, PortError::Busy},
        {ERROR_SHARING_VIOLATION, PortError::Busy},
        {ERROR_INVALID_PARAMETER, PortError::Unsupported},
        {ERROR_NOT_SUPPORTED, PortError::Unsupported},
        {ERROR_DEVICE_REMOVED, PortError::Gone},
        {ERROR_BAD_COMMAND, PortError::Gone},
        {ERROR_OUTOFMEMORY, PortError::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorFromWin32(c.code), c.error) << c.code;
}

TEST(Platform, SixtyFourBitWindowsIsAlwaysNt) {
    EXPECT_EQ(PlatformTag(), "WNT");
    // x64 Windows began with 5.2; the value is major * 65536 + minor.
    EXPECT_GE(PlatformVersion(), (5u << 16) | 2u);
    // The low half holds the minor version, which must be small, so an unshifted or swapped value
    // fails.
    EXPECT_LT(PlatformVersion() & 0xFFFFu, 100u);
}

// The fields LocalTime returns must go back through mktime to the same instant. tm_year counts
// from 1900, so the lower bound rejects an all-zero result.
TEST(LocalTime, IsTheInverseOfMktime) {
    const std::time_t t = std::time(nullptr);
    std::tm fields = LocalTime(t);
    EXPECT_GE(fields.tm_year, 120);
    EXPECT_EQ(std::mktime(&fields), t);
}

// --- Ports by name ------------------------------------------------------------------------

std::string TempFolder() {
    // Each call returns the same per-process folder under the temporary path, so parallel runs do
    // not share files. Creating it again fails without effect, since the result is not checked.
    char dir[MAX_PATH] = {};
    GetTempPathA(sizeof dir, dir);
    std::string path = std::string(dir) + "kvarn-win32-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

TEST(PortResolver, WindowsHasNoPortMap) {
    const std::string ini = TempFolder() + "\\Kvarn_print.ini";
    std::ofstream(ini) << "[Ports]\nCOM3=\\\\.\\COM9\n";
    const PortResolver resolve = SettingsPortResolver(ini);
    EXPECT_EQ(resolve("COM3"), "\\\\.\\COM3");
    EXPECT_EQ(resolve("\\\\.\\COM12"), "\\\\.\\COM12");
    EXPECT_EQ(resolve("LPT1"), std::nullopt);
}

TEST(Win32Port, AMissingPortIsNotFound) {
    // COM199 does not exist, so Open must report NotFound with the device path it tried, the
    // system error number and a text detail, and the port must stay closed.
    Win32Port port;
    const PortStatus status = port.Open("COM199");
    EXPECT_EQ(status.error, PortError::NotFound);
    EXPECT_EQ(status.device, "\\\\.\\COM199");
    EXPECT_NE(status.sysErrno, 0);
    EXPECT_FALSE(status.detail.empty());
    EXPECT_FALSE(port.IsOpen());
}

TEST(Win32Port, WhatIsNoSerialDeviceIsRefused) {
    // A regular file and the NUL device both open as files but are not serial devices, so Open
    // must refuse each as NotATerminal and stay closed.
    const std::string file = TempFolder() + "\\plain.txt";
    std::ofstream(file) << "not a port";
    for (const std::string& name : {file, std::string("NUL")}) {
        Win32Port port;
        EXPECT_EQ(port.Open(name).error, PortError::NotATerminal) << name;
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST(Win32Port, AClosedPortAnswersAtOnce) {
    // Every call on a port that was never opened must fail straight away. Queries return false,
    // reads and writes return -1, waits return Gone without using their time-out, and Configure
    // reports an error.
    Win32Port port;
    uint32_t n = 7;
    TLineSignals lines = 0;
    uint8_t byte = 0;
    EXPECT_FALSE(port.InputQueued(n));
    EXPECT_FALSE(port.OutputQueued(n));
    EXPECT_FALSE(port.ModemSignals(lines));
    EXPECT_FALSE(port.Purge(true, true));
    EXPECT_EQ(port.ReadSome(&byte, 1), -1);
    EXPECT_EQ(port.WriteSome(&byte, 1), -1);
    EXPECT_EQ(port.WaitReadable(1000), WaitResult::Gone);
    EXPECT_EQ(port.WaitWritable(1000), WaitResult::Gone);
    EXPECT_FALSE(port.Drain(1000));
    EXPECT_NE(port.Configure(LineConfig{}).error, PortError::None);
    port.Close();
}

// --- A live port: the register emulator behind KVARN_TEST_COM --------------------------------

std::string LivePort() {
    // Empty when KVARN_TEST_COM is unset, which SetUp turns into a failed assertion.
    const char* name = std::getenv("KVARN_TEST_COM");
    return name ? name : "";
}

class LivePortTest : public ::testing::Test {
  protected:
    // Opens the live port at 115200 and purges both directions, so bytes left by an earlier test
    // are not read as this test's answer.
    void SetUp() override {
        ASSERT_FALSE(LivePort().empty()) << "set KVARN_TEST_COM (tests/wine_test.sh does)";
        ASSERT_EQ(port_.Open(LivePort()).error, PortError::None);
        LineConfig config;
        config.baud = 115200;
        ASSERT_EQ(port_.Configure(config).error, PortError::None);
        ASSERT_TRUE(port_.Purge(true, true));
    }

    // The emulator answers ENQ with NAK (ready).
    uint8_t Probe() {
        // Drain waits until the ENQ has left before the answer is awaited. After the first
        // readiness, a zero-byte read is retried up to 100 times with 100 ms waits, so a late byte
        // is still caught, and 0 comes back if none arrives.
        const uint8_t enq = 0x05;
        EXPECT_EQ(port_.WriteSome(&enq, 1), 1);
        EXPECT_TRUE(port_.Drain(1000));
        EXPECT_EQ(port_.WaitReadable(2000), WaitResult::Ready);
        uint8_t reply = 0;
        for (int i = 0; i < 100 && port_.ReadSome(&reply, 1) == 0; ++i)
            EXPECT_NE(port_.WaitReadable(100), WaitResult::Gone);
        return reply;
    }

    Win32Port port_;
};

bool UnderWine() {
    // Only Wine's ntdll exports wine_get_version, so finding it tells Wine from Windows.
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TEST_F(LivePortTest, TheSystemRefusesASecondOpen) {
    // Wine lets a device be opened twice despite the open asking for no sharing.
    if (UnderWine()) GTEST_SKIP() << "Wine does not keep serial devices exclusive";
    // While port_ holds the device, a second open must be refused as Busy. Once port_ closes, the
    // same object must succeed.
    Win32Port other;
    EXPECT_EQ(other.Open(LivePort()).error, PortError::Busy);
    port_.Close();
    EXPECT_EQ(other.Open(LivePort()).error, PortError::None);
}

TEST_F(LivePortTest, AnEnqGetsItsAnswer) {
    EXPECT_EQ(Probe(), 0x15);
    // n starts at 99 so an untouched value shows. After the answer is read, the input queue must
    // be empty.
    uint32_t n = 99;
    EXPECT_TRUE(port_.InputQueued(n));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(Probe(), 0x15);  // the read left in flight by the first wait does no harm
}

TEST_F(LivePortTest, ASilentLineTimesOutAndTheWaitSleeps) {
    // Wall time from GetTickCount must show that most of the 300 ms passed, while the process CPU
    // time, read before and after, must stay under 150 ms.
    const DWORD start = GetTickCount();
    FILETIME created, ended, kernelBefore, userBefore, kernelAfter, userAfter;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernelBefore, &userBefore);
    EXPECT_EQ(port_.WaitReadable(300), WaitResult::TimedOut);
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernelAfter, &userAfter);
    EXPECT_GE(GetTickCount() - start, 250u);
    // A wait that blocks takes a small share of its time in CPU; a spinning one takes all.
    auto ticks = [](const FILETIME& f) {
        // FILETIME counts 100-nanosecond units, so dividing by 10000 gives milliseconds.
        return (uint64_t(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 10000;  // ms
    };
    const uint64_t cpu =
        ticks(kernelAfter) + ticks(userAfter) - ticks(kernelBefore) - ticks(userBefore);
    EXPECT_LT(cpu, 150u);
}

TEST_F(LivePortTest, EveryLineSettingIsAccepted) {
    for (const DcbCase& c : kDcbCases) {
        SCOPED_TRACE(c.name);
        // Each DCB case is applied at 9600 baud, and the system must accept every data, parity,
        // stop and flow combination on the live device.
        LineConfig config = c.config;
        config.baud = 9600;
        EXPECT_EQ(port_.Configure(config).error, PortError::None);
    }
}

TEST_F(LivePortTest, PurgeAndCloseEndTheReadInFlight) {
    EXPECT_EQ(port_.WaitReadable(50), WaitResult::TimedOut);  // leaves a read waiting
    // Purging input must end the pending read, after which a fresh wait times out again instead of
    // failing.
    EXPECT_TRUE(port_.Purge(true, false));
    EXPECT_EQ(port_.WaitReadable(50), WaitResult::TimedOut);
    port_.Close();
    EXPECT_FALSE(port_.IsOpen());
}

TEST_F(LivePortTest, TheLineDriverTalksThroughIt) {
    // port_ is closed first so the line driver can open the same device itself.
    port_.Close();
    TSerialLine line;
    line.SetPortName(LivePort());
    line.SetBaudRateValue(115200);
    ASSERT_TRUE(line.OpenPort()) << int(line.LastStatus().error);
    ASSERT_TRUE(line.SendOneByte(0x05));
    uint8_t reply = 0;
    ASSERT_TRUE(line.ReceiveOneByte(reply));
    EXPECT_EQ(reply, 0x15);
    // The emulator sends one byte per ENQ, so a second receive must fail and leave no input
    // counted.
    EXPECT_FALSE(line.ReceiveOneByte(reply));  // silence after the answer
    EXPECT_EQ(line.InputCount(), 0u);
    line.ClosePort();
}

// The device goes while the line waits on it: wine_test.sh stops the emulator behind
// KVARN_TEST_COM once this test has started, and runs it apart from the others.
TEST(LivePortGone, AHungUpLineClosesItselfAndAnswersAtOnce) {
    ASSERT_FALSE(LivePort().empty()) << "set KVARN_TEST_COM (tests/wine_test.sh does)";
    TSerialLine line;
    line.SetPortName(LivePort());
    line.SetBaudRateValue(115200);
    // A 30-second input time-out gives the elapsed-time check meaning: a line that notices the
    // hang-up returns well within 20 seconds.
    line.SetInputTimeout(30000);
    ASSERT_TRUE(line.OpenPort());
    uint8_t byte = 0;
    const DWORD start = GetTickCount();
    EXPECT_FALSE(line.ReceiveOneByte(byte));
    EXPECT_LT(GetTickCount() - start, 20000u);  // not the whole input time-out
    // After the hang-up, the line must have closed itself and recorded Gone as its last status.
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(line.LastStatus().error, PortError::Gone);
    const DWORD after = GetTickCount();
    // Later calls on the closed line must fail within a second instead of waiting out the
    // time-out.
    EXPECT_FALSE(line.SendOneByte(0x05));
    EXPECT_FALSE(line.ReceiveOneByte(byte));
    EXPECT_LT(GetTickCount() - after, 1000u);
}

// --- Files ----------------------------------------------------------------------------------

TEST(FileIo, AnAtomicWriteReplacesAndReadsBack) {
    const std::string path = TempFolder() + "\\settings.ini";
    // The three writes cover creating the file, replacing it in place and moving a new copy over
    // it, each reporting 0 on success.
    ASSERT_EQ(WriteFileAtomically(path, "first\r\n", 0600, false), 0);
    ASSERT_EQ(WriteFileAtomically(path, "second\r\n", 0600, true), 0);  // replaced in place
    ASSERT_EQ(WriteFileAtomically(path, "third\r\n", 0600, false), 0);  // moved over
    const FileRead read = ReadBoundedFile(path, 1000);
    EXPECT_EQ(read.status, FileRead::Ok);
    EXPECT_EQ(read.bytes, "third\r\n");  // byte for byte: no text-mode translation
    // A 3-byte limit is below the 7-byte file, so the read must report TooLarge instead of
    // returning a shortened result.
    EXPECT_EQ(ReadBoundedFile(path, 3).status, FileRead::TooLarge);
}

TEST(FileIo, TemporariesOfEndedWritersGoAndOthersStay) {
    const std::string path = TempFolder() + "\\writers.ini";
    // A second copy of this program, held suspended: a writer that is still alive.
    char exe[MAX_PATH] = {};
    // The child runs this same test binary, created suspended and never resumed, so its process id
    // stays alive until TerminateProcess.
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string command = std::string("\"") + exe + "\" --gtest_list_tests";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessA(exe, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                               nullptr, nullptr, &startup, &child));
    // A temporary named as the target path, a process id and .tmp is treated as that writer's.
    // Here one is faked for the live child.
    const std::string temp = path + "." + std::to_string(child.dwProcessId) + ".tmp";
    std::ofstream(temp) << "half";

    ASSERT_EQ(WriteFileAtomically(path, "x", 0600, false), 0);
    // While its owner runs, the stray temporary must survive another write.
    EXPECT_NE(GetFileAttributesA(temp.c_str()), INVALID_FILE_ATTRIBUTES);

    // Once the child is killed and waited for, the next write must remove its temporary and still
    // store its own content.
    TerminateProcess(child.hProcess, 1);
    WaitForSingleObject(child.hProcess, 5000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    ASSERT_EQ(WriteFileAtomically(path, "y", 0600, false), 0);
    EXPECT_EQ(GetFileAttributesA(temp.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadBoundedFile(path, 10).bytes, "y");
}

TEST(FileIo, OnlyRegularFilesAreRead) {
    const std::string dir = TempFolder();
    // A folder and the NUL device must be refused as NotRegular, while a path that is absent is
    // reported as Missing.
    EXPECT_EQ(ReadBoundedFile(dir, 1000).status, FileRead::NotRegular);
    EXPECT_EQ(ReadBoundedFile("NUL", 1000).status, FileRead::NotRegular);
    EXPECT_EQ(ReadBoundedFile(dir + "\\absent.txt", 1000).status, FileRead::Missing);
}

TEST(FileIo, FoldersAreMadeWithTheirParents) {
    // Both backslash and forward slash separators must be accepted, and every missing parent
    // created.
    const std::string dir = TempFolder() + "\\a\\b/c";
    EXPECT_TRUE(MakeFolders(dir));
    EXPECT_NE(GetFileAttributesA(dir.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // Calling again on an existing folder must still succeed.
    EXPECT_TRUE(MakeFolders(dir));
    const std::string file = TempFolder() + "\\plain.txt";
    std::ofstream(file) << "x";
    // A path that already exists as a file cannot become a folder, so MakeFolders must fail.
    EXPECT_FALSE(MakeFolders(file));
}

}  // namespace
}  // namespace kvarn
