// The backend for each kind of device name.
#include "serial/NetAddress.h"
#include "serial/Port.h"

namespace kvarn {

std::unique_ptr<IPort> MakePort(const std::string& device) {
    if (NetSchemeOf(device))
        if (auto port = MakeNetPort()) return port;
    return MakeSerialPort();
}

}  // namespace kvarn
