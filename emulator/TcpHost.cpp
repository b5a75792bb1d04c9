/*
 * Serves the emulated register over TCP to one client at a time, on non-blocking sockets. Listen
 * parses "[ADDR:]PORT", binds a listening socket with a backlog of one, and records the address it
 * actually got as the port name. The caller watches ListenFd and ClientFd, then calls Accept,
 * Receive or Send. A client that has closed, failed or stalled is dropped: Drop closes it and sets
 * client_ back to -1, and Accept and Send check for that value.
 */
#include "emulator/TcpHost.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvarn::emu {

namespace {

// Used when the argument has no colon, so a bare port is reachable only from this machine.
constexpr const char* kDefaultAddress = "127.0.0.1";
constexpr int kSendPatienceMs = 1000;
constexpr size_t kReadChunk = 4096;

}  // namespace

TcpHost::~TcpHost() {
    Drop();
    if (listen_ >= 0) close(listen_);
}

std::string TcpHost::Listen(const std::string& where) {
    std::string host = kDefaultAddress, port = where;
    // Splits at the last colon, so "[::1]:4000" gives host "[::1]" and port "4000", and the
    // brackets are then stripped to "::1".
    if (const size_t colon = where.rfind(':'); colon != std::string::npos) {
        host = where.substr(0, colon);
        port = where.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
    }
    // The port must be all digits, and AI_NUMERICSERV below also refuses service names; "0" passes
    // and lets the system pick.
    if (host.empty() || port.empty() || port.find_first_not_of("0123456789") != std::string::npos)
        return "--tcp needs [ADDR:]PORT, not " + where;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found))
        return "cannot listen on " + where + ": " + gai_strerror(rc);
    // Only the first address getaddrinfo returns is tried. The socket is non-blocking, so accept4
    // in Accept returns at once when no connection waits.
    listen_ = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    std::string error;
    // The error is only recorded here, so freeaddrinfo runs on both paths; errno is read before
    // that call can change it.
    if (listen_ < 0 || setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        bind(listen_, found->ai_addr, found->ai_addrlen) != 0 || listen(listen_, 1) != 0)
        error = "cannot listen on " + where + ": " + std::strerror(errno);
    freeaddrinfo(found);
    if (!error.empty()) return error;

    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    char name[NI_MAXHOST], service[NI_MAXSERV];
    if (getsockname(listen_, reinterpret_cast<sockaddr*>(&bound), &len) != 0 ||
        getnameinfo(reinterpret_cast<sockaddr*>(&bound), len, name, sizeof name, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "cannot read the listening address: " + std::string(std::strerror(errno));
    const bool v6 = bound.ss_family == AF_INET6;
    portName_ = std::string("tcp://") + (v6 ? "[" : "") + name + (v6 ? "]" : "") + ":" + service;
    return {};
}

void TcpHost::Accept() {
    const int fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // A client that has left but is not yet seen to have left makes room for the new one.
    uint8_t peek;
    // MSG_PEEK leaves any unread bytes in place; a result of 0 means the peer has shut down.
    if (client_ >= 0 && recv(client_, &peek, 1, MSG_PEEK | MSG_DONTWAIT) == 0) Drop();
    if (client_ >= 0) {
        close(fd);  // the register has one line: the second caller finds it taken
        return;
    }
    const int one = 1;
    // Turns off Nagle delay, so one-byte ACK and NAK replies go out at once.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    client_ = fd;
}

void TcpHost::Drop() {
    if (client_ >= 0) close(client_);
    client_ = -1;
}

std::vector<uint8_t> TcpHost::Receive() {
    std::vector<uint8_t> bytes(kReadChunk);
    ssize_t n;
    do {
        n = recv(client_, bytes.data(), bytes.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // EAGAIN means no data and keeps the client; 0 (peer closed) or any other error drops it.
    if (n < 0 && errno == EAGAIN)
        n = 0;
    else if (n <= 0)
        Drop();
    bytes.resize(n > 0 ? size_t(n) : 0);
    return bytes;
}

void TcpHost::Send(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    // The loop ends when every byte is sent or the client has been dropped. MSG_NOSIGNAL turns a
    // write to a closed peer into an error instead of SIGPIPE.
    while (client_ >= 0 && done < bytes.size()) {
        const ssize_t n =
            send(client_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{client_, POLLOUT, 0};
            // Waits up to kSendPatienceMs for room. A timeout or poll error drops the client and
            // loses the rest of the bytes.
            if (poll(&p, 1, kSendPatienceMs) <= 0) Drop();
        } else if (!(n < 0 && errno == EINTR)) {
            Drop();
        }
    }
}

}  // namespace kvarn::emu
