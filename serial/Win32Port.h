// The one place where the driver touches Windows' serial interface: a COM device through the
// communications API, with overlapped transfers so that waits block on the device's events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "serial/Port.h"
#include "serial/SerialTypes.h"

namespace kvarn {

class Win32Port final : public IPort {
  public:
    Win32Port();
    ~Win32Port() override;
    Win32Port(const Win32Port&) = delete;
    Win32Port& operator=(const Win32Port&) = delete;

    // "COMn" and "\\.\COMn" open \\.\COMn; any other name is opened as it stands. No sharing:
    // the system refuses every other open while this one holds the device.
    PortStatus Open(const std::string& device) override;
    // Ends transfers in flight, restores the settings found at open, then releases the device.
    void Close() override;
    bool IsOpen() const override { return io_ != nullptr; }

    PortStatus Configure(const LineConfig& config) override;
    bool Purge(bool input, bool output) override;
    bool InputQueued(uint32_t& count) override;
    bool OutputQueued(uint32_t& count) override;
    bool ModemSignals(TLineSignals& lines) override;

    long ReadSome(uint8_t* buffer, size_t count) override;
    long WriteSome(const uint8_t* data, size_t count) override;

    WaitResult WaitReadable(uint32_t ms) override;
    WaitResult WaitWritable(uint32_t ms) override;
    bool Drain(uint32_t ms) override;

  private:
    struct Io;
    std::unique_ptr<Io> io_;
    uint32_t baud_ = 0;
};

// A Windows error code (GetLastError) as the driver reports it.
PortError ErrorFromWin32(unsigned long code);

}  // namespace kvarn

// The device control block that a line configuration asks for.
struct _DCB;
namespace kvarn {
_DCB DcbFor(const LineConfig& config);

}  // namespace kvarn
