#include "tests/SocketPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace kvarn::test {

namespace {

constexpr int kClientPatienceMs = 5000;

using Clock = std::chrono::steady_clock;

int MsUntil(Clock::time_point deadline) {
    // Rounds up, so a deadline 0.4 ms away gives 1 ms rather than 0, which would make poll return
    // at once while time is left; a past deadline gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// A TCP socket bound to 127.0.0.1 at a port of the system's choosing.
int BoundSocket(uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("bind");
    port = ntohs(a.sin_port);
    return fd;
}

}  // namespace

Connection::~Connection() {
    Close();
}

void Connection::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void Connection::Send(const Bytes& bytes) {
    size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; a
        // failure or a zero return ends the loop quietly, with the rest unsent.
        const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

Bytes Connection::Read(size_t n, int timeoutMs) {
    Bytes out;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd_ >= 0 && out.size() < n) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, MsUntil(deadline)) <= 0) break;
        uint8_t buf[512];
        // Asks for no more than is still missing, so bytes beyond n stay in the socket for the
        // next read.
        const ssize_t got = recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
        if (got <= 0) break;
        out.insert(out.end(), buf, buf + got);
    }
    return out;
}

Bytes Connection::ReadUntilQuiet(int quietMs) {
    Bytes out;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        // Each poll waits the full quietMs again, so a peer that keeps sending keeps this loop
        // going.
        if (fd_ < 0 || poll(&p, 1, quietMs) <= 0) return out;
        uint8_t buf[512];
        const ssize_t got = recv(fd_, buf, sizeof buf, 0);
        if (got <= 0) return out;
        out.insert(out.end(), buf, buf + got);
    }
}

bool Connection::WaitClosed(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd_ >= 0) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, MsUntil(deadline)) <= 0) return false;
        uint8_t buf[512];
        // Data that arrives is thrown away; end of stream or a receive error counts as closed.
        if (recv(fd_, buf, sizeof buf, 0) <= 0) return true;
    }
    return true;
}

ScriptedPeer::ScriptedPeer(std::function<void(Connection&)> script) {
    listen_ = BoundSocket(port_);
    if (listen(listen_, 1) != 0) throw std::runtime_error("listen");
    thread_ = std::thread([this, script = std::move(script)] {
        pollfd p{listen_, POLLIN, 0};
        if (poll(&p, 1, kClientPatienceMs) <= 0) return;
        // A failed accept gives a Connection with a negative descriptor, on which Send, the reads
        // and Close do nothing.
        Connection c(accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC));
        script(c);
    });
}

ScriptedPeer::~ScriptedPeer() {
    // Joined before the listener is closed, since the thread may still be polling it.
    thread_.join();
    close(listen_);
}

std::string ScriptedPeer::Name(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_);
}

RefusingPort::RefusingPort() {
    fd_ = BoundSocket(port_);
}

RefusingPort::~RefusingPort() {
    close(fd_);
}

// With a backlog of 0 the queue holds one connection; while it waits there unaccepted, the
// kernel drops every further opening of a connection without a word.
SilentPort::SilentPort() {
    listen_ = BoundSocket(port_);
    if (listen(listen_, 0) != 0) throw std::runtime_error("listen");
    queued_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port_);
    if (connect(queued_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("connect");
}

SilentPort::~SilentPort() {
    close(queued_);
    close(listen_);
}

uint16_t FreePort() {
    uint16_t port = 0;
    close(BoundSocket(port));
    return port;
}

}  // namespace kvarn::test
