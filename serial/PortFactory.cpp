// The backend for each kind of device name.
#include "serial/NetAddress.h"
#include "serial/NetPort.h"
#include "serial/Port.h"
#include "serial/PosixPort.h"

namespace kvarn {

std::unique_ptr<IPort> MakePort(const std::string& device) {
    if (NetSchemeOf(device)) return std::make_unique<NetPort>();
    return std::make_unique<PosixPort>();
}

}  // namespace kvarn
