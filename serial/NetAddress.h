// Network port names: "tcp://HOST:PORT" for a raw byte stream, "rfc2217://HOST:PORT" for a
// Telnet Com Port Control server.
#pragma once

#include <optional>
#include <string>

namespace kvarn {

enum class NetScheme { Tcp, Rfc2217 };

// The scheme a name starts with, in any letter case; nothing for other names.
std::optional<NetScheme> NetSchemeOf(const std::string& name);

struct NetAddress {
    NetScheme scheme = NetScheme::Tcp;
    std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
    std::string port;  // decimal, 1..65535
};

// HOST is a name, an IPv4 address or an IPv6 one in brackets; a trailing "/" is allowed.
// Nothing when the name is not of this form.
std::optional<NetAddress> ParseNetAddress(const std::string& name);

}  // namespace kvarn
