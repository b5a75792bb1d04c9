// Enumerations and small value types of the serial line driver.
#pragma once

#include <cstdint>
#include <string>

namespace kvarn {

enum TPortNumber : int {
    pnCustom,
    pnCOM1,
    pnCOM2,
    pnCOM3,
    pnCOM4,
    pnCOM5,
    pnCOM6,
    pnCOM7,
    pnCOM8,
    pnCOM9,
    pnCOM10,
    pnCOM11,
    pnCOM12,
    pnCOM13,
    pnCOM14,
    pnCOM15,
    pnCOM16
};

enum TBaudRate : int {
    brCustom,
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000
};

enum TDataBits : int { db5BITS, db6BITS, db7BITS, db8BITS };
enum TStopBits : int { sb1BITS, sb1HALFBITS, sb2BITS };
enum TParity : int { ptNONE, ptODD, ptEVEN, ptMARK, ptSPACE };
enum THwFlowControl : int { hfNONE, hfNONERTSON, hfRTSCTS };
enum TSwFlowControl : int { sfNONE, sfXONXOFF };
enum TPacketMode : int { pmDiscard, pmPass };

// Modem input lines as reported by LineSignals: bits 0..3.
enum TLineSignal : uint8_t {
    lsCTS = 1u << 0,
    lsDSR = 1u << 1,
    lsRING = 1u << 2,
    lsRLSD = 1u << 3,
};
using TLineSignals = uint8_t;

// Why the last open or configuration failed; kept as a value, never thrown.
enum class PortError {
    None,
    BadName,       // the name maps to no device
    NotFound,      // no such device
    Permission,    // the user may not open it (usually: not in group dialout)
    Busy,          // another program holds it
    NotATerminal,  // a regular file, a directory or some other non-tty
    Unsupported,   // the device refused a line setting
    Gone,          // hung up or unplugged while open
    Refused,       // a network port: the connection was refused
    Dropped,       // a network port: the peer closed the connection
    HostNotFound,  // a network port: the host name does not resolve
    TimedOut,      // a network port: no connection within the time allowed
    Other,
};

struct PortStatus {
    PortError error = PortError::None;
    int sysErrno = 0;    // errno; on Windows the system's error code (GetLastError)
    std::string device;  // the device path that was tried, if any
    std::string detail;  // the system's own words where errno does not carry them
};

// Everything a backend needs to know about the line, gathered from the driver's properties.
struct LineConfig {
    uint32_t baud = 9600;
    TDataBits dataBits = db8BITS;
    TStopBits stopBits = sb1BITS;
    TParity parity = ptNONE;
    THwFlowControl hwFlow = hfNONERTSON;
    TSwFlowControl swFlow = sfNONE;
    bool dtrOn = true;
    // Queue sizes and XON/XOFF thresholds in bytes. Windows' driver takes them; a terminal's
    // queues and thresholds are the kernel's own, so the termios backend leaves them.
    uint32_t inQueue = 2048;
    uint32_t outQueue = 2048;
    uint16_t xonLimit = 512;   // send XON when the input queue has drained to this
    uint16_t xoffLimit = 512;  // send XOFF when the input queue has this little room left
    uint8_t xonChar = 0x11;
    uint8_t xoffChar = 0x13;
};

}  // namespace kvarn
