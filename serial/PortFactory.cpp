// The backend for each kind of device name.
#include "serial/Port.h"

namespace kvarn {

std::unique_ptr<IPort> MakePort(const std::string& /*device*/) {
    return MakeSerialPort();
}

}  // namespace kvarn
