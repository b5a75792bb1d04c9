/*
 * Recognises the two network schemes by a case-insensitive prefix, then splits the rest into host
 * and port and checks each part. The port is taken after the last ':', so a bracketed IPv6 host
 * may contain colons. The host is then checked as a bracketed IPv6 address or as a plain name or
 * IPv4 address.
 */
#include "serial/NetAddress.h"

#include <cctype>

#include "serial/PortNames.h"

namespace kvarn {

namespace {

struct SchemeName {
    NetScheme scheme;
    const char* prefix;
};
// SchemeNameOf returns the first entry whose prefix the name starts with.
constexpr SchemeName kSchemes[] = {{NetScheme::Tcp, "tcp://"}, {NetScheme::Rfc2217, "rfc2217://"}};

constexpr unsigned long kMaxPort = 65535;

bool ValidPort(const std::string& port) {
    // One to five decimal digits with no leading zero, so "0" and "08080" fail; "65536" passes the
    // digit checks and fails only at the limit.
    if (port.empty() || port.size() > 5 || port[0] == '0') return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    return std::stoul(port) <= kMaxPort;
}

// Letters, digits, '.', '-', '_': names and IPv4 addresses; no spaces, no ':' of a bare IPv6.
bool ValidHost(const std::string& host) {
    if (host.empty()) return false;
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    return true;
}

// Hex digits, ':' and '.', then perhaps '%' and the interface of a link-local address.
bool ValidIpv6(const std::string& host) {
    const size_t zone = host.find('%');
    const std::string address = host.substr(0, zone);
    // An address with no ':' is rejected even if it is all hex digits; a zone such as
    // "fe80::1%eth0" is checked like a host name.
    if (address.find(':') == std::string::npos) return false;
    for (char c : address)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    return zone == std::string::npos || ValidHost(host.substr(zone + 1));
}

const SchemeName* SchemeNameOf(const std::string& name) {
    for (const auto& s : kSchemes)
        if (StartsWithNoCase(name, s.prefix)) return &s;
    return nullptr;
}

}  // namespace

std::optional<NetScheme> NetSchemeOf(const std::string& name) {
    const SchemeName* s = SchemeNameOf(name);
    return s ? std::optional(s->scheme) : std::nullopt;
}

std::optional<NetAddress> ParseNetAddress(const std::string& name) {
    const SchemeName* scheme = SchemeNameOf(name);
    if (!scheme) return std::nullopt;
    std::string rest = name.substr(std::string(scheme->prefix).size());
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    NetAddress address;
    address.scheme = scheme->scheme;
    // The last colon splits host from port, so "[::1]:23" gives host "[::1]" and port "23"; an
    // unbracketed "::1:23" leaves host "::1", which ValidHost rejects.
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    address.port = rest.substr(colon + 1);
    const std::string host = rest.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        address.host = host.substr(1, host.size() - 2);
        if (!ValidIpv6(address.host)) return std::nullopt;
    } else {
        address.host = host;
        if (!ValidHost(address.host)) return std::nullopt;
    }
    if (!ValidPort(address.port)) return std::nullopt;
    return address;
}

}  // namespace kvarn
