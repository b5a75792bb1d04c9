// Loopback sockets for tests: a listening peer whose side a script plays in a thread, and
// ports that refuse or never answer a connection. Every read has a deadline.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kvarn::test {

using Bytes = std::vector<uint8_t>;

// The peer's end of one accepted connection.
class Connection {
  public:
    explicit Connection(int fd) : fd_(fd) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int Fd() const { return fd_; }
    void Send(const Bytes& bytes);
    // Exactly n bytes, or fewer when they do not come within timeoutMs.
    Bytes Read(size_t n, int timeoutMs = 3000);
    // Everything until the other side has been quiet for quietMs (or has closed).
    Bytes ReadUntilQuiet(int quietMs);
    // Waits for the other side to close, at most timeoutMs; whether it did.
    bool WaitClosed(int timeoutMs = 5000);
    void Close();

  private:
    int fd_;
};

// Listens on 127.0.0.1 at a port of the system's choosing and plays `script` on the first
// connection, in a thread, which the destructor joins. A client that never comes ends the
// script unplayed after a few seconds.
class ScriptedPeer {
  public:
    explicit ScriptedPeer(std::function<void(Connection&)> script);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    uint16_t Port() const { return port_; }
    // "scheme://127.0.0.1:PORT"
    std::string Name(const std::string& scheme) const;

  private:
    int listen_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

// A port on 127.0.0.1 that refuses connections: bound, not listening, held while this lives.
class RefusingPort {
  public:
    RefusingPort();
    ~RefusingPort();
    uint16_t Port() const { return port_; }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A port on 127.0.0.1 whose queue of waiting connections is full: a new connection gets no
// answer at all, as from a host that has gone quiet.
class SilentPort {
  public:
    SilentPort();
    ~SilentPort();
    uint16_t Port() const { return port_; }

  private:
    int listen_ = -1;
    int queued_ = -1;
    uint16_t port_ = 0;
};

// A port on 127.0.0.1 that was free a moment ago, for a server the test starts.
uint16_t FreePort();

}  // namespace kvarn::test
