// Puts the emulated register on a pseudo-terminal and runs it until a signal ends it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "emulator/Register.h"
#include "emulator/TcpHost.h"

namespace kvarn::emu {

struct HostOptions {
    std::string linkPath;           // a symbolic link to the device, removed on exit
    std::optional<uint32_t> speed;  // answer only while the client's line runs at this speed
    std::string tcp;                // "[ADDR:]PORT": serve a raw TCP client too; empty: none
};

class PtyHost {
  public:
    PtyHost(EmulatedRegister& reg, HostOptions options);
    ~PtyHost();
    PtyHost(const PtyHost&) = delete;
    PtyHost& operator=(const PtyHost&) = delete;

    // Opens the pseudo-terminal; empty on success, else what went wrong.
    std::string Open();
    const std::string& DevicePath() const { return devicePath_; }
    // The first lines of standard output: the device path, then, with a TCP door, its port
    // name ("tcp://127.0.0.1:40123").
    std::string ReadyLines() const;
    // Serves until SIGINT or SIGTERM (which the caller has blocked in every thread), or until
    // RequestStop; returns the process exit status.
    int Run();
    // Ends Run from another thread.
    void RequestStop();

  private:
    bool SpeedMatches() const;
    void Send(const std::vector<uint8_t>& bytes);
    // One byte to the register, its answer back the way the byte came.
    void Take(uint8_t byte, bool fromTcp);

    EmulatedRegister& reg_;
    HostOptions options_;
    int master_ = -1;
    int keepSlave_ = -1;
    int stopFd_ = -1;
    std::string devicePath_;
    TcpHost tcp_;
    bool lastFromTcp_ = false;
};

// A pseudo-terminal in raw mode: its master, a slave descriptor held open so that the master
// never reports a hang-up while no client has the line, and the slave's path. On failure the
// error says why; what was opened is still to be closed.
struct RawPty {
    int master = -1;
    int keepSlave = -1;
    std::string path;
    std::string error;
};
RawPty OpenRawPty(bool nonBlocking);

// Blocks SIGINT and SIGTERM in the calling thread and the threads it starts afterwards, so
// that Run takes them as events.
void BlockStopSignals();

}  // namespace kvarn::emu
