#include "serial/PortDiscovery.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

namespace kvarn {

namespace {

namespace fs = std::filesystem;

// Kinds in the order the list shows them; on-board ports first, as COM1.. mean them.
constexpr std::string_view kKindOrder[] = {"ttyS", "ttyUSB", "ttyACM"};
constexpr std::string_view kOnBoardKind = "ttyS";

constexpr int kPortUnknown = 0;  // the serial core's `type` for a line with no UART found
constexpr std::string_view kSerialCoreBus = "serial-base";

// One line of a sysfs attribute without surrounding blanks; nothing when unreadable or empty.
std::optional<std::string> ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!in || !std::getline(in, text)) return std::nullopt;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    text.erase(text.begin(), first);
    if (text.empty()) return std::nullopt;
    return text;
}

// The last name in a link's target ("ftdi_sio" for driver -> ../bus/usb-serial/drivers/ftdi_sio),
// read without following it.
std::string LinkTargetName(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    return ec ? std::string() : target.filename().string();
}

bool IsBelow(const fs::path& path, const fs::path& top) {
    const auto [t, p] = std::mismatch(top.begin(), top.end(), path.begin(), path.end());
    return !top.empty() && t == top.end() && p != path.end();
}

// The USB device a tty hangs under: the nearest ancestor that has a vendor id. A usb-serial
// port sits two levels down (port, interface), a CDC-ACM line one.
std::optional<fs::path> UsbDeviceOf(const fs::path& device, const fs::path& devicesTop) {
    std::error_code ec;
    for (fs::path p = device; IsBelow(p, devicesTop); p = p.parent_path())
        if (fs::exists(p / "idVendor", ec)) return p;
    return std::nullopt;
}

std::string UsbDescription(const fs::path& usb) {
    const auto attribute = [&](const char* name) { return ReadAttribute(usb / name); };
    std::string text;
    for (const auto& part : {attribute("manufacturer"), attribute("product")}) {
        if (!part) continue;
        if (!text.empty()) text += ' ';
        text += *part;
    }
    if (text.empty()) {
        const auto vendor = attribute("idVendor"), product = attribute("idProduct");
        text = vendor && product ? *vendor + ":" + *product : "USB";
    }
    if (const auto serial = attribute("serial")) text += " (" + *serial + ")";
    return text;
}

// The driver that runs the hardware. Since Linux 6.5 the serial core puts its own devices
// (drivers "ctrl" and "port") between the tty and the hardware; they name nothing, so skip them.
std::string DriverName(const fs::path& device, const fs::path& devicesTop) {
    for (fs::path p = device; IsBelow(p, devicesTop); p = p.parent_path()) {
        if (LinkTargetName(p / "subsystem") == kSerialCoreBus) continue;
        const std::string driver = LinkTargetName(p / "driver");
        if (!driver.empty()) return driver;
    }
    return {};
}

// Whether the serial core found a UART for this line. Lines outside the serial core (USB,
// CDC-ACM) have no `type`; on-board lines always have one, so without it there is nothing there.
bool HasUart(const fs::path& ttyDir, std::string_view kind) {
    const auto type = ReadAttribute(ttyDir / "type");
    if (!type) return kind != kOnBoardKind;
    int value = kPortUnknown;
    const auto [end, ec] = std::from_chars(type->data(), type->data() + type->size(), value);
    return ec == std::errc() && end == type->data() + type->size() && value != kPortUnknown;
}

// A name split into its kind and number: "ttyUSB10" -> "ttyUSB", "10".
std::pair<std::string_view, std::string_view> KindAndNumber(std::string_view name) {
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    return {name.substr(0, digits), name.substr(digits)};
}

size_t KindRank(std::string_view kind) {
    const auto at = std::find(std::begin(kKindOrder), std::end(kKindOrder), kind);
    return static_cast<size_t>(at - std::begin(kKindOrder));
}

// Decimal strings compared as numbers, at any length.
int CompareNumbers(std::string_view a, std::string_view b) {
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

bool ListedBefore(const std::string& a, const std::string& b) {
    const auto [kindA, numberA] = KindAndNumber(a);
    const auto [kindB, numberB] = KindAndNumber(b);
    if (KindRank(kindA) != KindRank(kindB)) return KindRank(kindA) < KindRank(kindB);
    if (kindA != kindB) return kindA < kindB;
    if (const int n = CompareNumbers(numberA, numberB); n != 0) return n < 0;
    return a < b;
}

// A link's target as a path under `root`: relative targets from the link's folder, absolute
// ones from `root`, so a test tree never points out of itself.
fs::path TargetUnder(const fs::path& root, const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    if (ec) return {};
    if (target.is_absolute()) return (root / target.relative_path()).lexically_normal();
    return (link.parent_path() / target).lexically_normal();
}

// /dev/serial/by-id names by the device node they lead to; of two links to one device the
// first by name, so the choice does not depend on the order the folder is read in.
std::map<fs::path, std::string> ByIdNames(const fs::path& root) {
    std::map<fs::path, std::string> names;
    std::error_code ec;
    const fs::path folder = root / "dev" / "serial" / "by-id";
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_symlink(ec)) continue;
        const std::string name = it->path().filename().string();
        std::string& kept = names[TargetUnder(root, it->path())];
        if (kept.empty() || name < kept) kept = name;
    }
    std::map<fs::path, std::string> paths;
    for (const auto& [target, name] : names) paths[target] = "/dev/serial/by-id/" + name;
    return paths;
}

}  // namespace

std::vector<FoundPort> FindSerialPorts(const std::string& root) {
    const fs::path top(root);
    std::error_code ec;
    const fs::path devicesTop = fs::canonical(top / "sys" / "devices", ec);
    if (ec) return {};
    const auto byId = ByIdNames(top);

    std::vector<std::pair<std::string, FoundPort>> found;
    const fs::path ttyClass = top / "sys" / "class" / "tty";
    for (fs::directory_iterator it(ttyClass, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path ttyDir = it->path();
        const std::string name = ttyDir.filename().string();
        std::error_code missing;
        // Virtual consoles and ptys have no device link; an unplugged device leaves it dangling.
        const fs::path device = fs::canonical(ttyDir / "device", missing);
        if (missing || !IsBelow(device, devicesTop)) continue;
        if (!HasUart(ttyDir, KindAndNumber(name).first)) continue;
        // A container may see the host's sysfs without the node; such a port cannot be opened.
        const fs::path node = top / "dev" / name;
        if (!fs::exists(node, missing)) continue;

        FoundPort port;
        port.device = "/dev/" + name;
        if (const auto link = byId.find(node.lexically_normal()); link != byId.end())
            port.byId = link->second;
        const auto usb = UsbDeviceOf(device, devicesTop);
        port.description = usb ? UsbDescription(*usb) : DriverName(device, devicesTop);
        found.emplace_back(name, std::move(port));
    }

    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return ListedBefore(a.first, b.first); });
    std::vector<FoundPort> ports;
    for (auto& [name, port] : found) ports.push_back(std::move(port));
    return ports;
}

}  // namespace kvarn
