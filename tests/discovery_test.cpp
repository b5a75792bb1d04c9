#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "serial/PortDiscovery.h"

namespace kvarn {
namespace {

namespace fs = std::filesystem;

using Attributes = std::map<std::string, std::string>;

// A sysfs and /dev tree in a temporary folder, laid out as Linux lays it out: devices under
// /sys/devices, relative links from /sys/class/tty, `device`, `driver` and `subsystem` links,
// attribute files ending in a newline.
class FakeSystem {
  public:
    FakeSystem() {
        std::string pattern = (fs::temp_directory_path() / "kvarn-sysfs-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        fs::create_directories(root_ / "sys/devices");
        fs::create_directories(root_ / "sys/class/tty");
        fs::create_directories(root_ / "dev");
    }
    ~FakeSystem() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    std::string Root() const { return root_.string(); }

    // A device at /sys/devices/<path>, bound to `driver` on `bus` when given.
    void Device(const std::string& path, const Attributes& attributes = {},
                const std::string& driver = {}, const std::string& bus = {}) {
        const std::string at = "sys/devices/" + path;
        WriteAttributes(at, attributes);
        if (!bus.empty()) Link(at + "/subsystem", "sys/bus/" + bus);
        if (!driver.empty()) Link(at + "/driver", "sys/bus/" + bus + "/drivers/" + driver);
    }

    // A tty class device below the device at /sys/devices/<parent>, with its node in /dev.
    void Tty(const std::string& name, const std::string& parent,
             const Attributes& attributes = {}) {
        const std::string at = "sys/devices/" + parent + "/tty/" + name;
        TtyEntry(name, at, attributes);
        Link(at + "/device", "sys/devices/" + parent);
    }

    // A tty with no device behind it: a virtual console, a pty master, the console.
    void VirtualTty(const std::string& name) { TtyEntry(name, "sys/devices/virtual/tty/" + name); }

    // A symbolic link at `at` to `target`, both under the root, written relative as udev and
    // sysfs write them.
    void Link(const std::string& at, const std::string& target) {
        const fs::path link = root_ / at;
        fs::create_directories(link.parent_path());
        if (!fs::exists(root_ / target)) fs::create_directories(root_ / target);
        fs::create_symlink((root_ / target).lexically_relative(link.parent_path()), link);
    }

    // A symbolic link with the target written as it stands (absolute, or leading nowhere).
    void RawLink(const std::string& at, const std::string& target) {
        fs::create_directories((root_ / at).parent_path());
        fs::create_symlink(target, root_ / at);
    }

    void File(const std::string& at, const std::string& text) {
        fs::create_directories((root_ / at).parent_path());
        std::ofstream(root_ / at) << text;
    }

    void Remove(const std::string& at) { fs::remove_all(root_ / at); }

  private:
    void WriteAttributes(const std::string& at, const Attributes& attributes) {
        fs::create_directories(root_ / at);
        for (const auto& [name, value] : attributes) File(at + "/" + name, value + "\n");
    }

    void TtyEntry(const std::string& name, const std::string& at,
                  const Attributes& attributes = {}) {
        WriteAttributes(at, attributes);
        File(at + "/dev", "4:64\n");
        File(at + "/uevent", "DEVNAME=" + name + "\n");
        Link(at + "/subsystem", "sys/class/tty");
        Link("sys/class/tty/" + name, at);
        File("dev/" + name, "");
    }

    fs::path root_;
};

const std::string kXhci = "pci0000:00/0000:00:14.0";
const std::string kRootHub = kXhci + "/usb1";

void AddRootHub(FakeSystem& sys) {
    sys.Device(kXhci, {{"vendor", "0x8086"}}, "xhci_hcd", "pci");
    // The root hub has ids of its own: a walk that goes too far up would find them.
    sys.Device(kRootHub,
               {{"idVendor", "1d6b"},
                {"idProduct", "0002"},
                {"manufacturer", "Linux 6.18.0 xhci-hcd"},
                {"product", "xHCI Host Controller"}},
               "usb", "usb");
}

// An FTDI-style adapter: USB device, interface, usb-serial port, tty.
void AddUsbSerial(FakeSystem& sys, const std::string& name, const std::string& usb,
                  const Attributes& ids) {
    sys.Device(kRootHub + "/" + usb, ids, "usb", "usb");
    const std::string interface = kRootHub + "/" + usb + "/" + usb + ":1.0";
    sys.Device(interface, {{"bInterfaceNumber", "00"}}, "ftdi_sio", "usb");
    sys.Device(interface + "/" + name, {{"port_number", "0"}}, "ftdi_sio", "usb-serial");
    sys.Tty(name, interface + "/" + name);
}

// A machine with one of each kind of line, and some that are not ports.
void BuildMachine(FakeSystem& sys) {
    // ttyS0 as Linux 6.5 and later lay it out: the serial core's controller and port devices
    // between the tty and the PNP device.
    sys.Device("pnp0/00:00", {{"id", "PNP0501"}}, "serial", "pnp");
    sys.Device("pnp0/00:00/00:00:0", {}, "ctrl", "serial-base");
    sys.Device("pnp0/00:00/00:00:0/00:00:0.0", {}, "port", "serial-base");
    sys.Tty("ttyS0", "pnp0/00:00/00:00:0/00:00:0.0", {{"type", "4"}, {"port", "0x3F8"}});

    // The 8250 driver's spare lines: registered, type 0 when no UART answers.
    const std::string legacy = "platform/serial8250/serial8250:0";
    sys.Device("platform/serial8250", {}, "serial8250", "platform");
    sys.Device(legacy, {}, "ctrl", "serial-base");
    for (const std::string n : {"1", "2", "3", "10"}) {
        sys.Device(legacy + "/serial8250:0." + n, {}, "port", "serial-base");
        sys.Tty("ttyS" + n, legacy + "/serial8250:0." + n, {{"type", n == "1" ? "0" : "4"}});
    }
    // ttyS3 vanished while being listed: its class link and /dev node are left, leading nowhere.
    sys.Remove("sys/devices/" + legacy + "/serial8250:0.3");

    // A platform UART as Linux before 6.5 lays it out: the device link straight to the
    // hardware.
    sys.Device("platform/soc/fe201000.serial", {}, "uart-pl011", "amba");
    sys.Tty("ttyAMA0", "platform/soc/fe201000.serial", {{"type", "32"}});

    AddRootHub(sys);
    AddUsbSerial(sys, "ttyUSB0", "1-2",
                 {{"idVendor", "0403"},
                  {"idProduct", "6001"},
                  {"manufacturer", "FTDI"},
                  {"product", "FT232R USB UART"},
                  {"serial", "A12345"}});
    sys.Link("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0", "dev/ttyUSB0");

    // A CDC-ACM device behind a hub: the tty's device is the interface.
    sys.Device(kRootHub + "/1-4", {{"idVendor", "05e3"}, {"idProduct", "0608"}}, "usb", "usb");
    sys.Device(kRootHub + "/1-4/1-4.2",
               {{"idVendor", "2341"},
                {"idProduct", "0043"},
                {"manufacturer", "Arduino (www.arduino.cc)"},
                {"serial", "75833353035351E0D1C1"}},
               "usb", "usb");
    sys.Device(kRootHub + "/1-4/1-4.2/1-4.2:1.0", {{"bInterfaceNumber", "00"}}, "cdc_acm", "usb");
    sys.Tty("ttyACM0", kRootHub + "/1-4/1-4.2/1-4.2:1.0");
    // udev writes relative links; an absolute one still means the tree's own /dev.
    sys.RawLink("dev/serial/by-id/usb-Arduino__www.arduino.cc__75833353035351E0D1C1-if00",
                "/dev/ttyACM0");

    // A vendor driver's USB line under a name of its own.
    sys.Device(kRootHub + "/1-5",
               {{"idVendor", "04e2"},
                {"idProduct", "1411"},
                {"manufacturer", "Exar Corp."},
                {"product", "XR21B1411"}},
               "usb", "usb");
    sys.Device(kRootHub + "/1-5/1-5:1.0", {}, "cdc_xr_usb_serial", "usb");
    sys.Tty("ttyXRUSB0", kRootHub + "/1-5/1-5:1.0");

    // Not ports: consoles and the pty master have no device.
    for (const char* name : {"console", "tty", "tty0", "tty1", "tty63", "ptmx"})
        sys.VirtualTty(name);
}

TEST(PortDiscovery, FindsEachKindOfPortInOrder) {
    FakeSystem sys;
    BuildMachine(sys);
    const auto ports = FindSerialPorts(sys.Root());

    struct Expected {
        std::string device, byId, description;
    } expected[] = {
        {"/dev/ttyS0", "", "serial"},
        {"/dev/ttyS2", "", "serial8250"},
        {"/dev/ttyS10", "", "serial8250"},
        {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0",
         "FTDI FT232R USB UART (A12345)"},
        {"/dev/ttyACM0", "/dev/serial/by-id/usb-Arduino__www.arduino.cc__75833353035351E0D1C1-if00",
         "Arduino (www.arduino.cc) (75833353035351E0D1C1)"},
        {"/dev/ttyAMA0", "", "uart-pl011"},
        {"/dev/ttyXRUSB0", "", "Exar Corp. XR21B1411"},
    };
    ASSERT_EQ(ports.size(), std::size(expected));
    for (size_t i = 0; i < ports.size(); ++i) {
        SCOPED_TRACE(expected[i].device);
        EXPECT_EQ(ports[i].device, expected[i].device);
        EXPECT_EQ(ports[i].byId, expected[i].byId);
        EXPECT_EQ(ports[i].description, expected[i].description);
    }
}

TEST(PortDiscovery, LeavesOutLinesThatAreNotThere) {
    struct Case {
        const char* what;
        std::function<void(FakeSystem&)> change;
        std::string gone;
    } cases[] = {
        {"unplugged: the tty entry itself dangles",
         [](FakeSystem& s) { s.Remove("sys/devices/" + kRootHub + "/1-2"); }, "/dev/ttyUSB0"},
        {"no node in /dev", [](FakeSystem& s) { s.Remove("dev/ttyACM0"); }, "/dev/ttyACM0"},
        {"type 0 on a platform UART",
         [](FakeSystem& s) {
             s.File("sys/devices/platform/soc/fe201000.serial/tty/ttyAMA0/type", "0\n");
         },
         "/dev/ttyAMA0"},
        {"no type on an on-board line",
         [](FakeSystem& s) { s.Remove("sys/devices/pnp0/00:00/00:00:0/00:00:0.0/tty/ttyS0/type"); },
         "/dev/ttyS0"},
        {"unreadable type",
         [](FakeSystem& s) {
             s.File("sys/devices/pnp0/00:00/00:00:0/00:00:0.0/tty/ttyS0/type", "4x\n");
         },
         "/dev/ttyS0"},
        {"device link dangling",
         [](FakeSystem& s) {
             const std::string tty = "sys/devices/platform/soc/fe201000.serial/tty/ttyAMA0";
             s.Remove(tty + "/device");
             s.RawLink(tty + "/device", "../../../fe201000.serial-gone");
         },
         "/dev/ttyAMA0"},
        {"device link taken away",
         [](FakeSystem& s) {
             s.Remove("sys/devices/platform/soc/fe201000.serial/tty/ttyAMA0/device");
         },
         "/dev/ttyAMA0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem sys;
        BuildMachine(sys);
        const size_t before = FindSerialPorts(sys.Root()).size();
        c.change(sys);
        const auto ports = FindSerialPorts(sys.Root());
        EXPECT_EQ(ports.size(), before - 1);
        for (const auto& port : ports) EXPECT_NE(port.device, c.gone);
    }
}

TEST(PortDiscovery, DescribesUsbAdaptersByWhatTheyTell) {
    struct Case {
        std::optional<std::string> manufacturer, product, serial;
        std::string description;
    } cases[] = {
        {"FTDI", "FT232R USB UART", "A12345", "FTDI FT232R USB UART (A12345)"},
        {"FTDI", "FT232R USB UART", std::nullopt, "FTDI FT232R USB UART"},
        {std::nullopt, "USB2.0-Serial", std::nullopt, "USB2.0-Serial"},
        {"Prolific Technology Inc. ", std::nullopt, std::nullopt, "Prolific Technology Inc."},
        {std::nullopt, std::nullopt, std::nullopt, "0403:6001"},
        {std::nullopt, std::nullopt, "A12345", "0403:6001 (A12345)"},
        {"", "  ", "", "0403:6001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        FakeSystem sys;
        AddRootHub(sys);
        Attributes ids = {{"idVendor", "0403"}, {"idProduct", "6001"}};
        if (c.manufacturer) ids["manufacturer"] = *c.manufacturer;
        if (c.product) ids["product"] = *c.product;
        if (c.serial) ids["serial"] = *c.serial;
        AddUsbSerial(sys, "ttyUSB0", "1-2", ids);
        const auto ports = FindSerialPorts(sys.Root());
        ASSERT_EQ(ports.size(), 1u);
        EXPECT_EQ(ports[0].description, c.description);
    }
}

TEST(PortDiscovery, OrdersByKindThenNumber) {
    FakeSystem sys;
    sys.Device("platform/uarts", {}, "uarts", "platform");
    for (const char* name : {"ttyUSB10", "ttyS10", "ttyACM1", "ttyXRUSB0", "ttyS2", "ttyUSB2",
                             "ttyAMA0", "ttyS0", "ttyACM0", "ttyUSB1", "rfcomm0", "ttyS1"}) {
        const bool onBoard = std::string(name).rfind("ttyS", 0) == 0;
        sys.Tty(name, "platform/uarts", onBoard ? Attributes{{"type", "4"}} : Attributes{});
    }
    std::vector<std::string> devices;
    for (const auto& port : FindSerialPorts(sys.Root())) devices.push_back(port.device);
    const std::vector<std::string> expected = {
        "/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyS2",    "/dev/ttyS10",
        "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyACM0",
        "/dev/ttyACM1", "/dev/rfcomm0", "/dev/ttyAMA0",  "/dev/ttyXRUSB0",
    };
    EXPECT_EQ(devices, expected);
}

TEST(PortDiscovery, ByIdNamesOnlyTheDeviceTheyLeadTo) {
    FakeSystem sys;
    AddRootHub(sys);
    AddUsbSerial(sys, "ttyUSB0", "1-2", {{"idVendor", "0403"}, {"idProduct", "6001"}});
    AddUsbSerial(sys, "ttyUSB1", "1-3", {{"idVendor", "0403"}, {"idProduct", "6001"}});
    sys.RawLink("dev/serial/by-id/usb-gone-if00-port0", "../../ttyUSB7");  // dangling
    sys.RawLink("dev/serial/by-id/usb-other-if00-port0", "../../ttyUSB10");
    sys.File("dev/ttyUSB10", "");
    sys.File("dev/serial/by-id/not-a-link", "");
    sys.RawLink("dev/serial/by-id/usb-b-if00-port0", "../../ttyUSB1");
    sys.RawLink("dev/serial/by-id/usb-a-if00-port0", "../../ttyUSB1");  // two links: first name

    const auto ports = FindSerialPorts(sys.Root());
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].device, "/dev/ttyUSB0");
    EXPECT_EQ(ports[0].byId, "");
    EXPECT_EQ(ports[1].device, "/dev/ttyUSB1");
    EXPECT_EQ(ports[1].byId, "/dev/serial/by-id/usb-a-if00-port0");
}

TEST(PortDiscovery, FindsNothingWhereThereIsNoSysfs) {
    FakeSystem sys;
    EXPECT_TRUE(FindSerialPorts(sys.Root()).empty());
    EXPECT_TRUE(FindSerialPorts(sys.Root() + "/no-such-folder").empty());
    sys.Remove("sys");
    EXPECT_TRUE(FindSerialPorts(sys.Root()).empty());
}

// This machine's own ports: whatever they are, each must be a device that can be opened
// by name.
TEST(PortDiscovery, ThisMachinesPortsExist) {
    const auto ports = FindSerialPorts("/");
    std::set<std::string> seen;
    for (const auto& port : ports) {
        SCOPED_TRACE(port.device);
        EXPECT_TRUE(seen.insert(port.device).second) << "listed twice";
        EXPECT_TRUE(fs::is_character_file(port.device));
        if (!port.byId.empty()) {
            EXPECT_EQ(fs::canonical(port.byId), fs::canonical(port.device));
        }
    }
    std::cout << ports.size() << " port(s) on this machine\n";
    for (const auto& port : ports)
        std::cout << "  " << port.device << "  " << port.description << "  " << port.byId << "\n";
}

}  // namespace
}  // namespace kvarn
