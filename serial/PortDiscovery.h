// The serial ports this machine has, found by reading sysfs and /dev/serial/by-id. Plain file
// reading; on a system without /sys (Windows) the list is empty.
#pragma once

#include <string>
#include <vector>

namespace kvarn {

struct FoundPort {
    std::string device;       // "/dev/ttyUSB0"
    std::string byId;         // "/dev/serial/by-id/usb-FTDI_...", empty when there is none
    std::string description;  // "FTDI FT232R USB UART (A12345)", or the driver's name
};

// The ports under `root` (a tree shaped like /, for tests): every tty with a device behind it
// and a node in /dev, except serial-core lines that have no UART (type 0) and ttyS lines that
// do not say. Paths in the result are as the system names them, without `root`. Order:
// on-board ttyS first, then ttyUSB, then ttyACM, then other kinds by name; numbers within a
// kind in numeric order (ttyS2 before ttyS10).
std::vector<FoundPort> FindSerialPorts(const std::string& root = "/");

}  // namespace kvarn
