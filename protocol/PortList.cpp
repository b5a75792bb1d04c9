/*
 * Lists COM1..COM9 first, then each discovered device not already named, so a device found as
 * "COM3" appears only once.
 */
#include "protocol/PortList.h"

#include <algorithm>

#include "protocol/LineSpeeds.h"
#include "serial/PortDiscovery.h"

namespace kvarn {

std::vector<Text> OfferedPorts() {
    std::vector<Text> ports = kComPortNames;
    for (const FoundPort& p : FindSerialPorts())
        if (std::find(ports.begin(), ports.end(), p.device) == ports.end())
            ports.push_back(p.device);
    return ports;
}

}  // namespace kvarn
