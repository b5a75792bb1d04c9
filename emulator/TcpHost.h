// The emulated register's second door: one raw TCP client at a time, as a device server in
// raw mode would connect it. No line speed here: a socket carries bytes, not baud.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvarn::emu {

class TcpHost {
  public:
    TcpHost() = default;
    ~TcpHost();
    TcpHost(const TcpHost&) = delete;
    TcpHost& operator=(const TcpHost&) = delete;

    // "[ADDR:]PORT": ADDR an IPv4 address, a host name or an IPv6 address in brackets, the
    // loopback 127.0.0.1 when left out; PORT 0 lets the system choose. Empty on success,
    // else what went wrong.
    std::string Listen(const std::string& where);
    // Where it listens, as the program's port name: "tcp://127.0.0.1:40123".
    const std::string& PortName() const { return portName_; }

    int ListenFd() const { return listen_; }
    int ClientFd() const { return client_; }  // -1 while nobody is connected

    // Takes a waiting connection; one that comes while a client is served is closed at once.
    void Accept();
    // What the client sent, empty when nothing was waiting; a client that has left is let go.
    std::vector<uint8_t> Receive();
    // Sends to the client; one that takes nothing for a second is let go.
    void Send(const std::vector<uint8_t>& bytes);

  private:
    void Drop();

    int listen_ = -1;
    int client_ = -1;
    std::string portName_;
};

}  // namespace kvarn::emu
