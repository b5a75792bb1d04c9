// The backend for each kind of device name.
#include "serial/Port.h"
#include "serial/PosixPort.h"

namespace kvarn {

std::unique_ptr<IPort> MakePort(const std::string& /*device*/) {
    return std::make_unique<PosixPort>();
}

}  // namespace kvarn
