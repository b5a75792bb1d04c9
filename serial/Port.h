// What the line driver needs from a device: one small interface, with a backend per kind of
// port (a terminal device here, others beside it). Transfers never block; the waits do, on the
// device itself, and say when the device has gone so that nobody waits on it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "serial/SerialTypes.h"

namespace kvarn {

enum class WaitResult {
    Ready,     // the asked-for direction can move now
    TimedOut,  // nothing happened within the time
    Gone,      // hung up, unplugged or disconnected: no later wait can help
};

class IPort {
  public:
    virtual ~IPort() = default;

    // On failure the port stays closed and the status says why.
    virtual PortStatus Open(const std::string& device) = 0;
    // Puts the device back as it was found, then releases it.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    virtual PortStatus Configure(const LineConfig& config) = 0;
    virtual bool Purge(bool input, bool output) = 0;
    // False when the device cannot tell (gone, or not open).
    virtual bool InputQueued(uint32_t& count) = 0;
    virtual bool OutputQueued(uint32_t& count) = 0;
    virtual bool ModemSignals(TLineSignals& lines) = 0;

    // The count moved, 0 when nothing could move now, -1 when the device has gone.
    virtual long ReadSome(uint8_t* buffer, size_t count) = 0;
    virtual long WriteSome(const uint8_t* data, size_t count) = 0;

    // Block until input is waiting (or output can be written), ms have passed, or the
    // device has gone.
    virtual WaitResult WaitReadable(uint32_t ms) = 0;
    virtual WaitResult WaitWritable(uint32_t ms) = 0;
    // Block until everything written has left the device, at most ms; false when it has not.
    virtual bool Drain(uint32_t ms) = 0;

    // Why the device went away, once a transfer or a wait has said Gone or -1.
    virtual PortStatus GoneStatus() const { return {PortError::Gone, 0, {}, {}}; }
};

// The backend for a resolved device name: a network port for tcp:// and rfc2217:// names,
// the platform's serial device otherwise.
std::unique_ptr<IPort> MakePort(const std::string& device);

// The platform's serial device backend: termios on POSIX, the Win32 communications API on
// Windows; the build picks the one file that defines it.
std::unique_ptr<IPort> MakeSerialPort();
// The network port backend (tcp://, rfc2217://), none where the build has no sockets for it.
std::unique_ptr<IPort> MakeNetPort();

}  // namespace kvarn
