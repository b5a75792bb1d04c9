// The one place where the driver touches the operating system's serial interface: a terminal
// device through termios2 and poll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "serial/Port.h"
#include "serial/SerialTypes.h"

namespace kvarn {

class PosixPort final : public IPort {
  public:
    PosixPort();
    ~PosixPort() override;
    PosixPort(const PosixPort&) = delete;
    PosixPort& operator=(const PosixPort&) = delete;

    // Opens a terminal device exclusively (TIOCEXCL plus an advisory lock).
    PortStatus Open(const std::string& device) override;
    // Restores the terminal settings found at open, then releases the device.
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }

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
    WaitResult Wait(short events, uint32_t ms);

    struct Saved;
    int fd_ = -1;
    uint32_t baud_ = 0;
    std::unique_ptr<Saved> saved_;
};

PortError ErrorFromErrno(int err);

}  // namespace kvarn

// The terminal settings that a line configuration asks for (kernel termios2 layout).
struct termios2;
namespace kvarn {
termios2 TermiosFor(const LineConfig& config);

}  // namespace kvarn
