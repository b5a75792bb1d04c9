// The one place where the driver touches the operating system's serial interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "serial/SerialTypes.h"

namespace kvarn {

class PosixPort {
  public:
    PosixPort();
    ~PosixPort();
    PosixPort(const PosixPort&) = delete;
    PosixPort& operator=(const PosixPort&) = delete;

    // Opens a terminal device exclusively (TIOCEXCL plus an advisory lock). On failure the
    // port stays closed and the status says why.
    PortStatus Open(const std::string& device);
    // Restores the terminal settings found at open, then releases the device.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    PortStatus Configure(const LineConfig& config);
    bool Purge(bool input, bool output);
    bool InputQueued(uint32_t& count);
    bool OutputQueued(uint32_t& count);
    bool ModemSignals(TLineSignals& lines);

    // Non-blocking transfers: the count moved, 0 when nothing could move, -1 on error.
    long ReadSome(uint8_t* buffer, size_t count);
    long WriteSome(const uint8_t* data, size_t count);

    // Block until input is waiting, or output can be written, or ms have passed.
    void WaitReadable(uint32_t ms);
    void WaitWritable(uint32_t ms);

  private:
    void Wait(short events, uint32_t ms);

    struct Saved;
    int fd_ = -1;
    std::unique_ptr<Saved> saved_;
};

PortError ErrorFromErrno(int err);

}  // namespace kvarn

// The terminal settings that a line configuration asks for (kernel termios2 layout).
struct termios2;
namespace kvarn {
termios2 TermiosFor(const LineConfig& config);

}  // namespace kvarn
