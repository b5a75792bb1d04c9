// What the driver takes from the platform on POSIX systems.
#include "serial/NetPort.h"
#include "serial/PosixPort.h"
#include "serial/SerialLine.h"

namespace kvarn {

std::unique_ptr<IPort> MakeSerialPort() {
    return std::make_unique<PosixPort>();
}

std::unique_ptr<IPort> MakeNetPort() {
    return std::make_unique<NetPort>();
}

// The Windows version query has no counterpart here: report it as failed.
std::string PlatformTag() {
    return "??";
}

uint32_t PlatformVersion() {
    return 0;
}

}  // namespace kvarn
